#pragma once
// The last build stage: the jar Maven left in the workspace, sent as the download.
#include <string>
#include <string_view>

#include "build_service/stage_result.h"
#include "http/message.h"

namespace qh {

// The full path of the jar to send from projectDir/target: the first name in
// byte order that ends in ".jar" and holds neither "sources" nor "original",
// else the first that ends in ".jar". Fails when there is none.
StageResult<std::string> findJar(const std::string& projectDir);

// The whole content of the chosen jar.
StageResult<std::string> readJar(const std::string& path);

// The Content-Disposition that offers the jar for saving as PluginName.jar,
// whatever characters the name holds.
std::string contentDisposition(std::string_view pluginName);

// Answers 200 with the jar as the attachment PluginName.jar.
void sendJar(Response& r, const std::string& pluginName, const std::string& jar);

}  // namespace qh
