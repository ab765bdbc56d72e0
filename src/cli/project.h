// Project files: several fonts in one TOML file, each a [[font]] table whose keys are the
// exporter's long option names, read through the same option rows as the command line.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "options.h"
#include "status.h"

struct ProjectFont {
  std::string name;
  int line = 0;     // of its [[font]] table
  Request request;  // finished, as the command line finishes one
  std::vector<std::string> inputs;    // the files it reads: font files, characters' files
  std::vector<std::string> settings;  // its keys as "key=value", in the file's order
};

// What a project is read for: an export, each font finished as a command line is and the
// outputs of all compared; or the settings alone (the dialog's), each key applied and checked
// through its option row, no output asked for.
enum class ProjectUse { Export, Settings };

// Reads the project at path, every font's options applied and checked, outputs relative to
// the project's folder. A usage error saying the file, line and key for a key that names no
// option, a value its option does not take, a font without a name or with another's, or a
// file that two fonts (or one twice) would write; nothing is rendered before this returns.
// Outputs go under output_folder instead of the project's folder when it is given.
Status ReadProject(const std::string& path, std::vector<ProjectFont>* fonts,
                   const std::string& output_folder = "", ProjectUse use = ProjectUse::Export);

// Writes a project of one font called name, its keys in the order given, each value the word
// its option takes ("true" for an option that takes none). Each key is applied through its
// option row first: a key that is no font's setting, or a value its row refuses, is an error
// naming it, with nothing written. The file is replaced whole or not at all.
Status WriteProject(const std::string& path, const std::string& name,
                    const std::vector<std::pair<std::string, std::string>>& keys);

// What each font would write, one line a font: its name and its files.
void ListProject(const std::vector<const ProjectFont*>& fonts, FILE* out);

// The same for a build system to read: per font a line "font\tNAME", then "in\tPATH" for each
// file it reads, "out\tPATH" for each it writes (standard output left out) and "set\tKEY=VALUE"
// for each of its keys. A usage error, before anything is printed, for a name or path that a
// tab or line end would make ambiguous.
Status ListProjectFiles(const std::vector<const ProjectFont*>& fonts, FILE* out);

// Exports the fonts side by side, each all or none, on up to one thread a processor sharing
// the capture's one memory budget. Tells each font as it ends: "NAME: wrote FILES" on out, or
// the reason it was not written on err, prefixed with program. True when every font was
// written.
bool RunProject(const std::vector<const ProjectFont*>& fonts, const char* program, FILE* out,
                FILE* err);
