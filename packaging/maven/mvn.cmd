@echo off
rem Launcher of the Maven distribution this script lies in (bin\ of it), for
rem cmd.exe.
rem
rem It finds the distribution from its own folder, the JDK through JAVA_HOME
rem or java.exe on PATH, and starts Maven's class-world launcher with the
rem arguments it was given. Its exit status is Maven's. MAVEN_OPTS, when set,
rem is passed to Java before everything else.
rem
rem The distribution may lie in a folder whose name holds blanks, parentheses,
rem Chinese, or characters that cmd.exe acts on: ampersands, carets,
rem exclamation and percent signs. With delayed expansion off, every path is
rem used only inside double quotes, and no path is expanded inside a
rem parenthesised block. A value that ends in a backslash
rem (a drive's root) gets a "." so that no backslash comes before a closing
rem quote, where Java would read it as an escaped quote.
rem
rem The project folder is the working folder; no .mvn folder above it is
rem looked for, so nothing outside the project configures the build.
setlocal EnableExtensions DisableDelayedExpansion

for %%i in ("%~dp0..") do set "MAVEN_HOME=%%~fi"
if "%MAVEN_HOME:~-1%"=="\" set "MAVEN_HOME=%MAVEN_HOME%."

set "JAVACMD="
if not defined JAVA_HOME goto javaFromPath
rem A value written with quotes around it is taken without them.
set "JAVA_HOME=%JAVA_HOME:"=%"
if not defined JAVA_HOME goto javaFromPath
set "JAVACMD=%JAVA_HOME%\bin\java.exe"
if exist "%JAVACMD%" goto haveJava
>&2 echo Error: JAVA_HOME is set to "%JAVA_HOME%", but there is no bin\java.exe in it.
>&2 echo Set JAVA_HOME to the folder of a JDK, version 17 or later, or remove it to use java.exe on PATH.
exit /b 1

:javaFromPath
for %%j in (java.exe) do set "JAVACMD=%%~$PATH:j"
if defined JAVACMD goto haveJava
>&2 echo Error: Java was not found: JAVA_HOME is not set and there is no java.exe on PATH.
>&2 echo Install a JDK, version 17 or later, and set JAVA_HOME to its folder.
exit /b 1

:haveJava
rem The boot jar is looked for from inside its folder, so that the pattern
rem holds no part of the install folder's name.
set "CLASSWORLDS_JAR="
if not exist "%MAVEN_HOME%\boot\" goto noBoot
pushd "%MAVEN_HOME%\boot"
for %%f in (plexus-classworlds-*.jar) do set "CLASSWORLDS_JAR=%MAVEN_HOME%\boot\%%f"
popd
if defined CLASSWORLDS_JAR goto haveBoot
:noBoot
>&2 echo Error: "%MAVEN_HOME%\boot" holds no plexus-classworlds jar: this Maven distribution is incomplete.
exit /b 1

:haveBoot
set "PROJECT_DIR=%CD%"
if "%PROJECT_DIR:~-1%"=="\" set "PROJECT_DIR=%PROJECT_DIR%."

"%JAVACMD%" %MAVEN_OPTS% -classpath "%CLASSWORLDS_JAR%" "-Dclassworlds.conf=%MAVEN_HOME%\bin\m2.conf" "-Dmaven.home=%MAVEN_HOME%" "-Dmaven.multiModuleProjectDirectory=%PROJECT_DIR%" org.codehaus.plexus.classworlds.launcher.Launcher %*
exit /b %ERRORLEVEL%
