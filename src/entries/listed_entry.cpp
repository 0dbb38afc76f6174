#include "entries/listed_entry.h"

#include "entries/process.h"

ListedEntry ReadListedEntry(const char* call, const DosPatterns* excluded) {
  ListedEntry entry;
  if (call[0] == '+' || (call[0] != '\0' && call[1] == '+') || call[0] == ';') return entry;
  // The name runs up to the first blank, or the line end when there is none.
  std::string_view line = call;
  std::size_t end = line.find(' ');
  if (end == std::string_view::npos) end = line.find('\n');
  std::string_view name = line.substr(0, end);
  if (name.empty()) return entry;
  bool excludedName = excluded != nullptr && excluded->Matches(name);
  if (excludedName && LooksLikeFileName(name)) return entry;
  bool found = FindListedFile(name, &entry.ff);
  if (found && excludedName) return entry;
  if (found) entry.kind = ListedEntry::kFound;
  else if (LooksLikeFileName(name)) entry.kind = ListedEntry::kMissing;
  else return entry;  // a text line
  entry.name = name;
  return entry;
}
