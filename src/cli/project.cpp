/*
 * Turns a TOML project into export requests, and lists, runs or writes such projects. ReadProject
 * parses the file and hands each [[font]] table to ReadFont, which applies the keys through the
 * option rows and, for an export, finishes the request and compares its output paths with those
 * already claimed. The listings and RunProject then work from the ProjectFont entries this leaves.
 * RunProject exports them on several runners, which report through atomic counters and one mutex
 * for messages. WriteProject goes the other way, trying each key on a scratch request before it
 * opens the file.
 */
#include "project.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string_view>
#include <utility>

#include <toml++/toml.h>

#include "charset.h"
#include "export.h"
#include "fontdesc.h"
#include "progressline.h"
#include "sheetfile.h"
#include "workers.h"

namespace {

namespace fs = std::filesystem;

// "fonts.toml:12: px: " and the reason: where a refusal points.
Status At(const std::string& file, const toml::source_region& where, std::string_view key,
          const std::string& reason) {
  std::string place = file + ":" + std::to_string(where.begin.line) + ": ";
  if (!key.empty()) place += std::string(key) + ": ";
  return Status::Error(place + reason);
}

// Whether the option's value names a file, so that it is read relative to the project.
bool NamesFile(const OptionRow& row) {
  const std::string_view name = row.name;
  if (name == "font-file" || name == "chars-file") return true;
  // An option from the format table counts only when it bears the format's own name and the format
  // is no sheet; the value of a format's other options is left as typed.
  return row.format && row.format->role != FormatRole::Sheet && name == row.format->name;
}

// A path of the project, relative to its folder unless absolute; "-" stays standard output.
std::string InProject(const fs::path& folder, const std::string& path) {
  // An empty word stays empty, since joining it would turn it into the folder itself. Otherwise
  // "../a.bdf" in the folder "x/y" becomes "x/a.bdf".
  if (path == "-" || path.empty() || fs::path(path).is_absolute()) return path;
  return (folder / path).lexically_normal().string();
}

// The word an option takes from a TOML value: a string as it is, a whole number in decimal.
std::optional<std::string> Word(const toml::node& node) {
  if (const auto* s = node.as_string()) return s->get();
  if (const auto* n = node.as_integer()) return std::to_string(n->get());
  // Booleans, fractions, dates, arrays and tables have no word, and the caller refuses them.
  return std::nullopt;
}

// Whether word is a whole number as TOML writes one and the reader gives it back: no sign but
// a minus, no leading zero, well within 64 bits.
bool CanonicalWhole(const std::string& word) {
  // The sign is skipped before the digits are counted: "-5" has start 1 and one digit. An empty
  // word and a lone "-" have none and stop at digits > 0, before word[start] is looked at.
  const size_t start = !word.empty() && word[0] == '-' ? 1 : 0;
  const size_t digits = word.size() - start;
  // At most 18 digits, which stay below the 64-bit limit of about 9.2e18. "0" passes, while "007"
  // and "-0" fail the last test, because read back as numbers they would become "7" and "0".
  return digits > 0 && digits < 19 &&
         word.find_first_not_of("0123456789", start) == std::string::npos &&
         (word[start] != '0' || (digits == 1 && start == 0));
}

// The place each output's name came from, to tell a file written twice.
struct OutputKey {
  std::string font;
  toml::source_region where;
  std::string key;
};

// One [[font]] table applied to font->request through the option rows.
Status ReadFont(const std::string& file, const fs::path& folder, const fs::path& output_folder,
                const toml::table& table, ProjectUse use, ProjectFont* font,
                std::map<std::string, OutputKey>* written) {
  // In the file's order, as the command line applies its words left to right.
  std::vector<std::pair<std::string_view, const toml::node*>> entries;
  // A toml::table iterates in the order of its keys, not of the file, hence the sort by position
  // below; the column decides for an inline table, whose entries share a line. The entries only
  // borrow from table, which must outlive them.
  for (const auto& [key, node] : table) entries.emplace_back(key.str(), &node);
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    const auto &x = a.second->source().begin, &y = b.second->source().begin;
    return x.line != y.line ? x.line < y.line : x.column < y.column;
  });
  const toml::source_region& here = table.source();
  const toml::node* name = table.get("name");
  if (!name) return At(file, here, "", "a [[font]] needs a name (name = \"...\").");
  if (!name->as_string() || name->as_string()->get().empty())
    return At(file, name->source(), "name", "the name is a text, such as \"ui16\".");
  font->name = name->as_string()->get();
  font->line = static_cast<int>(here.begin.line);

  std::vector<std::string> operands;
  std::vector<std::pair<std::string, OutputKey>> outputs;
  for (const auto& [key, node] : entries) {
    if (key == "name") continue;
    const toml::source_region& where = node->source();
    if (key == "output") {
      const std::optional<std::string> word = node->as_string() ? Word(*node) : std::nullopt;
      if (!word || word->empty()) return At(file, where, key, "the sheet's file is a text.");
      // The settings keep the word as written; only the operand is joined to the output folder.
      font->settings.push_back(std::string(key) + "=" + *word);
      // The key output is handled before the option rows are looked up, because it stands for the
      // word that is no option on a command line. FinishRequest takes it from operands.
      operands.push_back(InProject(output_folder, *word));
      outputs.push_back({operands.back(), {font->name, where, std::string(key)}});
      continue;
    }
    const OptionRow* row = FindOption(key);
    if (!row) return At(file, where, key, "no option of the exporter is called so.");
    if (row->command_line_only)
      return At(file, where, key, "an action of the command line, not a setting of a font.");
    Status applied;
    if (!row->takes_value) {
      const auto* flag = node->as_boolean();
      if (!flag) return At(file, where, key, "takes no value: write true, or leave it out.");
      // A false leaves applied at its initial success, so the request is the same as without the
      // key, though the settings still record key=false.
      if (flag->get()) applied = ApplyOption(key, nullptr, &font->request);
      font->settings.push_back(std::string(key) + "=" + (flag->get() ? "true" : "false"));
    } else {
      std::optional<std::string> word = Word(*node);
      if (!word) return At(file, where, key, "the value is a text or a whole number.");
      // Recorded before the path is resolved below, so that the setting shows what the project
      // says and not where its folder lies.
      font->settings.push_back(std::string(key) + "=" + *word);
      const bool input = key == "font-file" || key == "chars-file";
      // Files to read lie relative to the project's folder, files to write under output_folder,
      // which may be another one.
      if (NamesFile(*row)) *word = InProject(input ? folder : output_folder, *word);
      applied = ApplyOption(key, word->c_str(), &font->request);
      if (applied.ok() && input) font->inputs.push_back(*word);
      // A face typed as a font file's path is read as one.
      if (const std::string face = key == "face" ? FaceTextFile(*word) : std::string();
          applied.ok() && !face.empty())
        font->inputs.push_back(face);
      if (applied.ok() && NamesFile(*row) && !input)
        outputs.push_back({*word, {font->name, where, std::string(key)}});
    }
    if (!applied.ok()) {
      // The option's own refusal names it as the command line does; the key says it here.
      std::string reason = applied.message();
      if (const std::string named = "--" + std::string(key) + ": "; reason.rfind(named, 0) == 0)
        reason.erase(0, named.size());
      return At(file, where, key, reason);
    }
  }
  // For the settings alone the request stays unfinished and no path is claimed in written.
  if (use == ProjectUse::Settings) return Status();
  if (Status s = FinishRequest(operands, &font->request); !s.ok())
    return At(file, here, "", "font " + Quoted(font->name) + ": " + s.message());
  // Paths are compared as absolute, normalized text, so "out/a.bdf" and "./out/a.bdf" count as one
  // file. Standard output is left out of the comparison.
  for (auto& [path, key] : outputs) {
    if (path == "-") continue;
    const std::string full = fs::absolute(path).lexically_normal().string();
    // emplace keeps the entry already there, so on a clash the iterator tells the font and line
    // that claimed the path first. That may be this same font, through another of its keys.
    const auto [it, added] = written->emplace(full, key);
    if (!added)
      return At(file, key.where, key.key,
                Quoted(path) + " is written by font " + Quoted(it->second.font) + " (line " +
                    std::to_string(it->second.where.begin.line) + ") too.");
  }
  return Status();
}

}  // namespace

Status ReadProject(const std::string& path, std::vector<ProjectFont>* fonts,
                   const std::string& output_folder, ProjectUse use) {
  // Fonts are appended as they pass, so after an error the vector holds those before the faulty
  // one; use it only on success.
  fonts->clear();
  toml::table root;
  try {
    root = toml::parse_file(path);
  } catch (const toml::parse_error& e) {
    if (e.source().begin.line == 0)
      return Status::Error(path + ": " + std::string(e.description()) + ".");
    return At(path, e.source(), "", std::string(e.description()) + ".");
  }
  // For a bare "fonts.toml" the folder is empty, and paths joined to it stay relative to the
  // current directory.
  const fs::path folder = fs::path(path).parent_path();
  // Checked before any font is read, so that an option placed above the first [[font]] is refused
  // and not silently ignored.
  for (const auto& [key, node] : root)
    if (key.str() != "font")
      return At(path, node.source(), key.str(),
                "a project holds [[font]] tables only; options go inside one.");
  // Null when the key is missing and also when it is a single [font] table, which is not an array.
  const toml::array* list = root["font"].as_array();
  if (!list || list->empty())
    return Status::Error(path + ": no [[font]] table: nothing to export.");
  // Shared by all the fonts of the file, so that each one's outputs are compared with those of the
  // fonts before it.
  std::map<std::string, OutputKey> written;
  std::map<std::string, int> names;
  for (const toml::node& node : *list) {
    const toml::table* table = node.as_table();
    if (!table) return At(path, node.source(), "font", "each font is a [[font]] table.");
    ProjectFont font;
    if (Status s = ReadFont(path, folder, output_folder.empty() ? folder : fs::path(output_folder),
                            *table, use, &font, &written);
        !s.ok())
      return s;
    // ReadFont has succeeded by now, so the table surely has a name to point at. The map keeps the
    // first font's line for the message.
    if (const auto [it, added] = names.emplace(font.name, font.line); !added)
      return At(path, table->get("name")->source(), "name",
                "another font is called " + Quoted(font.name) + " (line " +
                    std::to_string(it->second) + ").");
    fonts->push_back(std::move(font));
  }
  return Status();
}

Status WriteProject(const std::string& path, const std::string& name,
                    const std::vector<std::pair<std::string, std::string>>& keys) {
  if (name.empty()) return Status::Error("a project's font needs a name.");
  std::ostringstream text;
  // Streamed as a toml::value, the name comes out quoted and escaped, so a quote or a line end in
  // it cannot break the file.
  text << "[[font]]\nname = " << toml::value<std::string>(name) << "\n";
  // A scratch request that all the keys are applied to in turn, only to have their rows check
  // them; it is dropped at the end.
  Request checked;
  for (const auto& [key, word] : keys) {
    const OptionRow* row = FindOption(key);
    if (!row || row->command_line_only || key == "output")
      return Status::Error(Quoted(key) + " is no setting of a project's font.");
    if (Status s = ApplyOption(key, row->takes_value ? word.c_str() : nullptr, &checked); !s.ok())
      return s;
    text << key << " = ";
    // A word goes out bare only if reading gives back the same text: 16 is written as 16, but 007
    // as a quoted string, since a TOML integer has no leading zeros.
    if (!row->takes_value)
      text << "true";
    else if (CanonicalWhole(word))
      text << word;
    else
      text << toml::value<std::string>(word);
    text << "\n";
  }
  // Opened only after the last key has passed, so a refused key never touches the file at path.
  SheetFile file;
  if (Status s = file.Open(path); !s.ok()) return s;
  std::fputs(text.str().c_str(), file.stream());
  return file.Commit();
}

void ListProject(const std::vector<const ProjectFont*>& fonts, FILE* out) {
  for (const ProjectFont* font : fonts) {
    std::string line = font->name + ":";
    for (const OutputFile& file : font->request.outputs.files) line += " " + file.path;
    std::fprintf(out, "%s\n", line.c_str());
  }
}

Status ListProjectFiles(const std::vector<const ProjectFont*>& fonts, FILE* out) {
  std::string listing;
  const auto add = [&](const char* kind, const std::string& word) {
    if (word.find_first_of("\t\n\r") != std::string::npos)
      return Status::Error("--list-files: " + Quoted(word) +
                           " holds a tab or a line end, which the listing cannot show.");
    listing += std::string(kind) + "\t" + word + "\n";
    return Status();
  };
  for (const ProjectFont* font : fonts) {
    // s carries the first failure through the loops: each later add is skipped once it is set, and
    // the check at the end of the round returns it.
    Status s = add("font", font->name);
    for (const std::string& path : font->inputs)
      if (s.ok()) s = add("in", path);
    for (const OutputFile& file : font->request.outputs.files)
      if (s.ok() && file.path != "-") s = add("out", file.path);
    for (const std::string& setting : font->settings)
      if (s.ok()) s = add("set", setting);
    if (!s.ok()) return s;
  }
  std::fputs(listing.c_str(), out);
  return Status();
}

bool RunProject(const std::vector<const ProjectFont*>& fonts, const char* program, FILE* out,
                FILE* err) {
  const int count = static_cast<int>(fonts.size());
  // Sized once and never grown, because the exports hold pointers to its elements while they run.
  std::vector<Progress> progress(fonts.size());
  std::atomic<int> ended{0};
  std::mutex told;  // one font's line at a time
  // One slot a font, written only by the runner that exports it; an empty one means that the font
  // was written.
  std::vector<std::string> failed(fonts.size());
  // Declared after the counters it captures by reference, so that it is destroyed, and its thread
  // joined, before they are. That thread reads them while the runners work, hence the atomic
  // loads.
  const ProgressLine line([&] {
    int done = 0, total = 0;
    for (const Progress& p : progress) {
      done += p.done.load();
      total += p.total.load();
    }
    return std::string(program) + ": " + std::to_string(ended.load()) + " of " +
           std::to_string(count) + " fonts, " + std::to_string(done) + " of " +
           std::to_string(total) + " characters drawn";
  });
  // Each runner exports one font at a time; the fonts' captures draw into the one render pool
  // of the process, whose budget bounds what all of them hold at once.
  const int runners = std::min(count, RunnableProcessors());
  RunWorkload(count, runners, [](int) { return true; },
              [&](int i, int) {
                const ProjectFont& font = *fonts[static_cast<size_t>(i)];
                // The runners keep the processors busy: each export on its own one.
                ExportSettings settings = font.request.settings;
                // Set on copies, since the font is const and the progress and thread count belong
                // to this run alone.
                settings.progress = &progress[static_cast<size_t>(i)];
                // With 3 fonts on 8 processors there are 3 runners and threads is 0; with 20 fonts
                // there are 8 runners and threads is 1.
                settings.threads = runners < RunnableProcessors() ? 0 : 1;
                ExportOutputs outputs = font.request.outputs;
                outputs.options.threads = settings.threads;
                GlyphTable table;
                CharSet missing;
                Status s;
                // Caught inside the font's own work, running out of memory fails this font and
                // lets the others go on.
                try {
                  s = RunExport(settings, outputs, &table, &missing);
                } catch (const std::bad_alloc&) {
                  s = Status::Error(kOutOfMemory);
                }
                // Counts failed fonts too, so the progress line reaches the full count either way.
                ++ended;
                const std::lock_guard lock(told);
                if (s.ok()) {
                  std::string files;
                  for (const OutputFile& file : font.request.outputs.files)
                    files += " " + file.path;
                  std::fprintf(out, "%s: wrote%s\n", font.name.c_str(), files.c_str());
                  std::fflush(out);
                } else {
                  failed[static_cast<size_t>(i)] = s.Explained();
                  std::fprintf(err, "%s: %s: %s\n", program, font.name.c_str(),
                               Escaped(failed[static_cast<size_t>(i)]).c_str());
                }
                return true;  // the other fonts go on
              });
  std::string names;
  int lost = 0;
  // Walks the fonts in the order given, not the order they ended in. If the first and third of a,
  // b, c failed, names is "a, c" and lost is 2.
  for (size_t i = 0; i < fonts.size(); ++i)
    if (!failed[i].empty()) names += (lost++ ? ", " : "") + fonts[i]->name;
  if (lost)
    std::fprintf(err, "%s: %d of %d fonts were not written: %s\n", program, lost, count,
                 names.c_str());
  return lost == 0;
}
