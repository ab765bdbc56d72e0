// The rulebook: every rule between an export's options, its rendering and its outputs, one row
// each, beside the table of formats. CheckOutputs walks it for both programs, so a new rule is a new row.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "export.h"

struct OutputRule {
  const char* name;     // what it tests, in a few words
  const char* message;  // its refusal, the exporter's words; each {} is a part broken filled in
  // Whether outputs drawn with rendering break the rule, with the parts its message names.
  bool (*broken)(const ExportOutputs& outputs, const Rendering& rendering,
                 std::vector<std::string>* parts);
};

// Every rule, in the order they are checked: of several faults the first row's is told.
std::span<const OutputRule> OutputRules();

// The first rule outputs drawn with rendering break, with its message filled in; null when
// they keep all.
const OutputRule* BrokenRule(const ExportOutputs& outputs, const Rendering& rendering,
                             std::string* message);
