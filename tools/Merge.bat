@echo off
rem Joins 1.flv and 2.flv of the working folder into merge.flv and creates temp.flv to say so.
rem The window runs this once per further input and feeds merge.flv back as the next 1.flv, so
rem 1.flv is grown in place (tessellink-join --append): each pass costs the size of 2.flv, not of
rem the whole result. On failure the joiner puts 1.flv back as it was, no temp.flv appears, the
rem joiner's message is on stderr and the exit code is not zero.
setlocal
rem The marker of the previous pass must not stand for this one.
if exist temp.flv del /f /q temp.flv
if exist temp.flv exit /b 1
rem move would put 1.flv into a folder of that name and report success.
if exist merge.flv\* (
    echo Merge.bat: merge.flv is a folder; 1.flv is left as it was 1>&2
    exit /b 1
)
"%~dp0tessellink-join.exe" --append 1.flv 2.flv || exit /b 1
move /y 1.flv merge.flv >nul || exit /b 1
type nul >temp.flv
exit /b 0
