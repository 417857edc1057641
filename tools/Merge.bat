@echo off
rem Joins 1.flv and 2.flv of the working folder into merge.flv and creates temp.flv to say so.
rem The window runs this once per further input and feeds merge.flv back as the next 1.flv, so
rem the running result is grown in place (tessellink-join --append): each pass costs the size of
rem 2.flv, not of the whole result. It is renamed to merge.flv before it grows: a program that
rem holds 1.flv open can stop a rename, and then nothing has changed yet. On failure the joiner
rem puts the file back as it was and it gets its name back; no temp.flv appears, the joiner's
rem message is on stderr and the exit code is not zero.
rem Failures are tested with "if errorlevel 1": wine's cmd runs a "||" branch after success too.
rem The joiner is the one the window names in TESSELLINK_JOINER, else the one beside this
rem script: the current folder is the working folder, which is the user's own for an
rem installation. The name is read back with delayed expansion, which takes it as it stands:
rem wine's cmd expands what %...% gives once more, so a folder called like a variable (%PATH%)
rem would change, and %~dp0 keeps that fault where the window does not name the joiner.
setlocal DisableDelayedExpansion
if not defined TESSELLINK_JOINER set "TESSELLINK_JOINER=%~dp0tessellink-join.exe"
setlocal EnableDelayedExpansion
rem The marker of the previous pass must not stand for this one.
if exist temp.flv del /f /q temp.flv
if exist temp.flv exit /b 1
rem Whatever is called merge.flv now, a file or a folder, is not ours to replace or move 1.flv
rem into.
if exist merge.flv (
    echo Merge.bat: merge.flv already exists; 1.flv is left as it was 1>&2
    exit /b 1
)
move 1.flv merge.flv >nul
if errorlevel 1 exit /b 1
"!TESSELLINK_JOINER!" --append merge.flv 2.flv
if errorlevel 1 goto failed
type nul >temp.flv
exit /b 0
:failed
move merge.flv 1.flv >nul
exit /b 1
