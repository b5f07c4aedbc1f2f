#pragma once
// The project API as the server sees it: the user's projects kept beside the
// program, so that they outlive the browser storage of one port.
#include <string_view>

#include "http/message.h"
#include "project_store/project_store.h"

namespace qh {

// The paths it answers: "/api/projects", "/api/projects/<id>", "/api/trash"
// and "/api/trash/<trash id>", one path element after the prefix at most.
bool isProjectsPath(std::string_view path);

// Answers one request to those paths from the store.
Response handleProjects(Request& req, const ProjectStore& store);

}  // namespace qh
