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
rem The registry state the tests write (the client's settings, the device manager's registration)
rem is saved before the run into saved-state\, cleared before the first program and after each, and put back at the
rem end; a run that was interrupted left saved-state\ behind, and the next run puts it back first.
setlocal EnableExtensions EnableDelayedExpansion
set "KIT=%~dp0"
set "BIN=%KIT%bin"
set "STATE=%KIT%saved-state"
set "CLSID={D70F1166-D253-4D7C-A6A7-CF4245A7C6B3}"
set KEYS="HKLM\SOFTWARE\Quorvane\Skarlo" "HKLM\SOFTWARE\Classes\CLSID\%CLSID%" "HKCU\Software\Classes\CLSID\%CLSID%"

rem The tests write below HKEY_LOCAL_MACHINE and register a COM server: administrators only.
rem net session needs the Server service; fltmc is the check where that service is stopped.
net session >nul 2>&1
if errorlevel 1 (
  fltmc >nul 2>&1
  if errorlevel 1 (
    echo run-tests: not elevated: the tests write below HKEY_LOCAL_MACHINE and register a COM server.
    echo run-tests: open a Command Prompt with "Run as administrator" and run "%~f0" again.
    exit /b 2
  )
)

if not exist "%KIT%programs.txt" (
  echo run-tests: %KIT%programs.txt is missing: this kit is incomplete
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

if exist "%STATE%\" (
  echo run-tests: an earlier run was interrupted: putting back the registry state it saved
  call :restore_state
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

rem Each key in both registry views, exported when it exists.
:save_state
mkdir "%STATE%" 2>nul
set /a n=0
for %%k in (%KEYS%) do (
  set /a n+=1
  for %%v in (32 64) do (
    reg query %%k /reg:%%v >nul 2>&1
    if not errorlevel 1 (
      reg export %%k "%STATE%\key!n!-%%v.reg" /reg:%%v /y >nul 2>&1
      if errorlevel 1 (
        echo run-tests: cannot save %%k ^(%%v-bit view^) into %STATE%
        exit /b 1
      )
    )
  )
)
exit /b 0

:clear_state
for %%k in (%KEYS%) do for %%v in (32 64) do reg delete %%k /reg:%%v /f >nul 2>&1
exit /b 0

:restore_state
call :clear_state
for %%v in (32 64) do for %%f in ("%STATE%\key*-%%v.reg") do reg import "%%~f" /reg:%%v >nul 2>&1
rmdir /s /q "%STATE%" 2>nul
exit /b 0
