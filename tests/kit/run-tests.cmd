@echo off
rem Runs the test programs of this kit one after the other, from an elevated prompt, and ends with
rem one line "N passed, N failed" (", N skipped" when a test skipped). Exit status 0 only when no
rem test and no program failed.
rem   run-tests.cmd               every program of programs.txt
rem   run-tests.cmd --quick       without the programs labelled slow or soak (as ctest's quick presets)
rem   run-tests.cmd PROGRAM ...   only these (file names as in programs.txt)
rem Each program's output goes to bin\<program>.log and its JUnit XML to bin\<program>.xml. A
rem program that crashes, exits non-zero outside a test, or runs past its limit (programs.txt,
rem seconds; run-limited.exe ends it and whatever it started) counts as one failed test.
rem Before anything else the runner checks (kit-check.exe) that this session can create a top-level
rem window (the client and most tests need one) and that the ANSI code page can name the kit's
rem folder, then that the prompt is elevated; it stops with a message and changes nothing when any
rem is missing. A program that crashed or ran past its limit gets a JUnit XML that says so.
rem The registry state the tests write (the client's settings, the device manager's registration,
rem the tests' own scratch key) is saved before the run into saved-state\, cleared before the first
rem program and after each, and put back at the end, each import checked; a parent key the tests
rem made is removed. A run that was interrupted left saved-state\ behind, and the next run puts it
rem back first. When a key cannot be put back, saved-state\ stays, with a message naming it.
rem Every path below is quoted or expanded late (!name!) inside a block, so that a folder name with
rem spaces or ")" cannot end it; no pattern holds a wildcard, which cmds expand differently.
setlocal EnableExtensions EnableDelayedExpansion
set "KIT=%~dp0"
set "BIN=%KIT%bin"
set "STATE=%KIT%saved-state"
set "CLSID={D70F1166-D253-4D7C-A6A7-CF4245A7C6B3}"
rem KEY1-4: saved, cleared and put back; KEY5-7: parents of those that a test may create, removed
rem at the end when the run did not find them (a fresh Wine prefix has no HKCU\Software\Classes).
set "KEY1=HKLM\SOFTWARE\Quorvane\Skarlo"
set "KEY2=HKLM\SOFTWARE\Classes\CLSID\%CLSID%"
set "KEY3=HKCU\Software\Classes\CLSID\%CLSID%"
set "KEY4=HKLM\SOFTWARE\SKControlTests"
set "KEY5=HKLM\SOFTWARE\Quorvane"
set "KEY6=HKCU\Software\Classes\CLSID"
set "KEY7=HKCU\Software\Classes"

if not exist "%BIN%\kit-check.exe" (
  echo run-tests: "!BIN!\kit-check.exe" is missing: this kit is incomplete
  exit /b 2
)
"%BIN%\run-limited.exe" 60 "%BIN%\kit-check.exe"
if errorlevel 1 exit /b 2

rem The tests write below HKEY_LOCAL_MACHINE and register a COM server: administrators only.
rem net session needs the Server service; fltmc is the check where that service is stopped.
net session >nul 2>&1
if errorlevel 1 (
  fltmc >nul 2>&1
  if errorlevel 1 (
    echo run-tests: not elevated: the tests write below HKEY_LOCAL_MACHINE and register a COM server.
    echo run-tests: open a Command Prompt with "Run as administrator" and run "!KIT!run-tests.cmd" again.
    exit /b 2
  )
)

if not exist "%KIT%programs.txt" (
  echo run-tests: "!KIT!programs.txt" is missing: this kit is incomplete
  exit /b 2
)
set "quick="
if /i "%~1"=="--quick" (
  set "quick=1"
  shift
)
set "chosen_list="
:next_argument
if "%~1"=="" goto :arguments_read
set "chosen_list=%chosen_list% "%~1""
shift
goto :next_argument
:arguments_read
for %%a in (%chosen_list%) do (
  find "%%~a " <"%KIT%programs.txt" >nul
  if errorlevel 1 (
    echo run-tests: %%~a is not a program of this kit ^(see programs.txt^)
    exit /b 2
  )
)

rem saved-state\complete marks a whole copy; without it the earlier run stopped while saving,
rem before it cleared anything, so the registry still holds the state and the copy goes.
if exist "%STATE%\" if not exist "%STATE%\complete" (
  echo run-tests: an earlier run was interrupted while it saved the registry state: dropping its partial copy
  rmdir /s /q "%STATE%"
)
if exist "%STATE%\" (
  echo run-tests: an earlier run was interrupted: putting back the registry state it saved
  call :restore_state
  if errorlevel 1 exit /b 2
)
call :save_state
if errorlevel 1 exit /b 2
call :clear_state

set /a passed=0, failed=0, skipped=0, programs=0, missing=0
set "failed_programs="
pushd "%BIN%"
for /f "usebackq tokens=1,2,3" %%p in ("%KIT%programs.txt") do (
  set "chosen=1"
  if defined chosen_list (
    set "chosen="
    for %%a in (%chosen_list%) do if /i "%%~a"=="%%p" set "chosen=1"
  )
  if defined quick (
    echo %%r| find ",slow," >nul
    if not errorlevel 1 set "chosen="
    echo %%r| find ",soak," >nul
    if not errorlevel 1 set "chosen="
  )
  if defined chosen call :run_program "%%p" %%q
)
popd
call :restore_state
if errorlevel 1 set /a failed+=1

echo.
if %missing% gtr 0 echo run-tests: programs of programs.txt missing from bin: %missing%
if defined failed_programs echo run-tests: failures in:%failed_programs%
set "summary=%passed% passed, %failed% failed"
if %skipped% gtr 0 set "summary=%summary%, %skipped% skipped"
echo %summary%
if %failed% gtr 0 exit /b 1
exit /b 0

rem :run_program FILE LIMIT
:run_program
set /a programs+=1
set "log=%BIN%\%~n1.log"
set "xml=%BIN%\%~n1.xml"
if not exist "%BIN%\%~1" (
  echo %~1: missing: counted as 1 failed
  set /a failed+=1, missing+=1
  set "failed_programs=%failed_programs% %~1"
  goto :eof
)
del "%xml%" >nul 2>&1
"%BIN%\run-limited.exe" %2 "%BIN%\%~1" "--gtest_output=xml:%xml%" >"%log%" 2>&1
set code=%errorlevel%
call :clear_state
set /a p=0, f=0, s=0
for /f "delims=" %%l in ('find "[       OK ] " ^<"%log%"') do set /a p+=1
for /f "delims=" %%l in ('find "[  FAILED  ] " ^<"%log%" ^| find " ms)"') do set /a f+=1
for /f "delims=" %%l in ('find "[  SKIPPED ] " ^<"%log%" ^| find " ms)"') do set /a s+=1
set "note="
find "[  PASSED  ] " <"%log%" >nul
if errorlevel 1 set "note=no summary line"
if not "%code%"=="0" set "note=exit code %code%"
if "%code%"=="124" set "note=ran past its limit of %2 s"
if defined note if %f%==0 (
  set /a f=1
  set "note=%note%: counted as 1 failed"
  if not exist "%xml%" call :failure_xml "%~n1" "!note!"
)
set /a passed+=p, failed+=f, skipped+=s
if defined note (
  echo %~1: %p% passed, %f% failed, %s% skipped ^(%note%; see "%log%"^)
) else (
  echo %~1: %p% passed, %f% failed, %s% skipped
)
if %f% gtr 0 (
  set "failed_programs=%failed_programs% %~1"
  for /f "delims=" %%l in ('find "[  FAILED  ] " ^<"%log%" ^| find " ms)"') do echo   %%l
)
goto :eof

rem :failure_xml PROGRAM NOTE: the JUnit XML of a program that wrote none (it crashed, or ran past
rem its limit): one failed case that says so. Line by line: Wine's cmd does not redirect a block.
:failure_xml
echo ^<?xml version="1.0" encoding="UTF-8"?^>>"%xml%"
echo ^<testsuites tests="1" failures="1" disabled="0" errors="0" name="AllTests"^>>>"%xml%"
echo   ^<testsuite name="%~1" tests="1" failures="1" disabled="0" skipped="0" errors="0"^>>>"%xml%"
echo     ^<testcase name="WholeProgram" status="run" result="completed" classname="%~1"^>>>"%xml%"
echo       ^<failure message="%~1: %~2" type=""^>^</failure^>>>"%xml%"
echo     ^</testcase^>>>"%xml%"
echo   ^</testsuite^>>>"%xml%"
echo ^</testsuites^>>>"%xml%"
exit /b 0

rem KEY1-4 in both registry views, each exported when it exists; KEY5-7 marked when absent. Each
rem loop calls a label with its values: Wine's cmd leaves FOR variables inside a block of a nested
rem FOR unexpanded.
:save_state
mkdir "%STATE%" 2>nul
set "unsaved="
for %%n in (1 2 3 4) do for %%v in (32 64) do call :save_key %%n %%v
for %%n in (5 6 7) do for %%v in (32 64) do call :mark_absent %%n %%v
if defined unsaved exit /b 1
type nul >"%STATE%\complete"
exit /b 0

rem :save_key N VIEW
:save_key
reg query "!KEY%1!" /reg:%2 >nul 2>&1
if errorlevel 1 exit /b 0
reg export "!KEY%1!" "%STATE%\key%1-%2.reg" /reg:%2 /y >nul 2>&1
if errorlevel 1 (
  echo run-tests: cannot save !KEY%1! ^(%2-bit view^) into "!STATE!"
  set "unsaved=1"
)
exit /b 0

rem :mark_absent N VIEW
:mark_absent
reg query "!KEY%1!" /reg:%2 >nul 2>&1
if errorlevel 1 type nul >"%STATE%\absent%1-%2"
exit /b 0

:clear_state
for %%n in (1 2 3 4) do for %%v in (32 64) do call :clear_key %%n %%v
exit /b 0

rem :clear_key N VIEW
:clear_key
reg delete "!KEY%1!" /reg:%2 /f >nul 2>&1
exit /b 0

rem Puts back every saved key, checking each import, and removes the parents the run made;
rem saved-state\ goes only when everything was put back. Exit status 1 when something was not.
:restore_state
call :clear_state
set "unrestored="
for %%n in (1 2 3 4) do for %%v in (32 64) do call :restore_key %%n %%v
for %%n in (5 6 7) do for %%v in (32 64) do call :remove_made %%n %%v
if defined unrestored (
  echo run-tests: the registry state was not all put back: "!STATE!" is kept; import its key*.reg files
  echo run-tests: with "reg import FILE /reg:32" or "/reg:64" as their names say, or run run-tests.cmd again
  exit /b 1
)
rmdir /s /q "%STATE%" 2>nul
exit /b 0

rem :restore_key N VIEW
:restore_key
if not exist "%STATE%\key%1-%2.reg" exit /b 0
reg import "%STATE%\key%1-%2.reg" /reg:%2 >nul 2>&1
if errorlevel 1 (
  echo run-tests: cannot put back !KEY%1! ^(%2-bit view^) from "!STATE!\key%1-%2.reg"
  set "unrestored=1"
)
exit /b 0

rem :remove_made N VIEW: KEY<N> when the run did not find it.
:remove_made
if not exist "%STATE%\absent%1-%2" exit /b 0
reg delete "!KEY%1!" /reg:%2 /f >nul 2>&1
reg query "!KEY%1!" /reg:%2 >nul 2>&1
if errorlevel 1 exit /b 0
echo run-tests: cannot remove !KEY%1! ^(%2-bit view^), which the run made
set "unrestored=1"
exit /b 0
