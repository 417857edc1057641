#pragma once

// Merge scripts that the join tests put in place of the real one, in the language of this
// system's shell: on Windows they run through the command interpreter, as Merge.bat does.

#include <QByteArray>

namespace tl::test {

#if defined(Q_OS_WIN)
// Joins by plain concatenation, as far as the run can tell a real join, and counts its runs.
inline const QByteArray kConcatenatingScript = "@echo run>> runs.log\r\n"
                                               "@copy /b 1.flv+2.flv merge.flv >nul\r\n"
                                               "@if errorlevel 1 exit /b 1\r\n"
                                               "@type nul > temp.flv\r\n";
// Signals that the merge began, then takes its time (ping waits a second between its tries) as a
// joiner of large files would.
inline const QByteArray kSlowScript = "@echo run>> runs.log\r\n"
                                      "@copy /b 1.flv merge.flv >nul\r\n"
                                      "@type nul > merging\r\n"
                                      "@ping -n 4 127.0.0.1 >nul\r\n"
                                      "@type 2.flv >> merge.flv\r\n"
                                      "@if not errorlevel 1 type nul > temp.flv\r\n";
// A stop waits this long after "merging" appears: under wine, a program that the script is
// starting at the moment its job object is ended can escape the end and live on, holding the
// test's output open until ctest gives up on it. Half a second in, the pause has begun.
inline constexpr int kPauseBegunMs = 500;
#else
// Joins by plain concatenation, as far as the run can tell a real join, and counts its runs.
inline const QByteArray kConcatenatingScript = "echo run >> runs.log\n"
                                               "cat 1.flv 2.flv > merge.flv || exit 1\n"
                                               ": > temp.flv\n";
// Signals that the merge began, then takes its time as a joiner of large files would, ending
// when asked to, as the joiner does.
inline const QByteArray kSlowScript = "echo run >> runs.log\n"
                                      "cat 1.flv > merge.flv\n"
                                      ": > merging\n"
                                      "env --default-signal=TERM sleep 3 || exit 1\n"
                                      "cat 2.flv >> merge.flv && : > temp.flv\n";
inline constexpr int kPauseBegunMs = 0;
#endif

} // namespace tl::test
