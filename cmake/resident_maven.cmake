# The resident Maven's entry point (java/resident-maven): compiled with the
# JDK's javac for Java 8 and up (it reaches Maven by reflection, so it needs
# no Maven jar to compile), and placed with its class-world configuration in
# resources/maven/quillhaven, beside the bundled Maven distribution. Without a
# JDK at build time the program is built without it and runs every build as
# a Maven process.
find_package(Java COMPONENTS Development)
if(NOT Java_JAVAC_EXECUTABLE OR NOT Java_JAR_EXECUTABLE)
  message(WARNING "javac or jar not found: builds will not run in a resident Maven")
  return()
endif()

set(QH_RESIDENT_SOURCE_DIR ${CMAKE_SOURCE_DIR}/java/resident-maven)
file(GLOB_RECURSE QH_RESIDENT_SOURCES CONFIGURE_DEPENDS ${QH_RESIDENT_SOURCE_DIR}/src/*.java)
set(QH_RESIDENT_CLASSES ${CMAKE_BINARY_DIR}/resident-maven-classes)
set(QH_RESIDENT_DIR ${CMAKE_BINARY_DIR}/resources/maven/quillhaven)
set(QH_RESIDENT_JAR ${QH_RESIDENT_DIR}/resident-maven.jar)
set(QH_RESIDENT_CONF ${QH_RESIDENT_DIR}/resident.conf)

add_custom_command(
  OUTPUT ${QH_RESIDENT_JAR} ${QH_RESIDENT_CONF}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${QH_RESIDENT_CLASSES}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QH_RESIDENT_CLASSES} ${QH_RESIDENT_DIR}
  COMMAND ${Java_JAVAC_EXECUTABLE} --release 8 -encoding UTF-8 -Xlint:all -Xlint:-options -Werror
    -d ${QH_RESIDENT_CLASSES} ${QH_RESIDENT_SOURCES}
  COMMAND ${Java_JAR_EXECUTABLE} --create --file ${QH_RESIDENT_JAR} -C ${QH_RESIDENT_CLASSES} .
  COMMAND ${CMAKE_COMMAND} -E copy ${QH_RESIDENT_SOURCE_DIR}/resident.conf ${QH_RESIDENT_CONF}
  DEPENDS ${QH_RESIDENT_SOURCES} ${QH_RESIDENT_SOURCE_DIR}/resident.conf ${QH_MAVEN_STAMP}
  COMMENT "Compiling the resident Maven entry point")
add_custom_target(resident_maven ALL DEPENDS ${QH_RESIDENT_JAR} ${QH_RESIDENT_CONF})
# Assembling the bundled Maven replaces its whole folder: the entry point is
# put in after it, and again after each new assembly.
if(TARGET bundled_maven)
  add_dependencies(resident_maven bundled_maven)
endif()
install(FILES ${QH_RESIDENT_JAR} ${QH_RESIDENT_CONF} DESTINATION resources/maven/quillhaven)
