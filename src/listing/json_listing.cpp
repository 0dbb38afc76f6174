/*
 * Builds the JSON document as a stream: the constructor opens the root object and its areas array,
 * BeginArea, WriteLine and EndArea fill that array area by area, and WriteClosing adds the ranking
 * and totals and closes the root. Since nothing written can be taken back, the calls must come in
 * that order. Between calls the object remembers whether an entry's description is still open, and
 * the best areas by downloads, which can be written only after the last area.
 */
#include "listing/json_listing.h"

#include <ctime>

#include "host/PB_DOS.h"

namespace {

// The fields of struct tm count years from 1900 and months from 0, so 1980-01-01 goes in as 80, 0,
// 1. The -1 in tm_isdst lets mktime find out itself whether summer time applies at that date.
std::int64_t LocalInstant(int year, int month, int day, int hour, int minute, int second) {
  struct tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return static_cast<std::int64_t>(mktime(&t));
}

}  // namespace

std::string_view IsoLocalTime(std::int64_t when, IsoTimeText& text) {
  auto t = static_cast<time_t>(when);
  struct tm lt{};
  if (localtime_r(&t, &lt) == nullptr) gmtime_r(&t, &lt);
  // The dates the listing can show: a file dated outside them shows the nearest one, in
  // both outputs alike.
  if (lt.tm_year < 80 || lt.tm_year > 207) {
    t = static_cast<time_t>(lt.tm_year < 80 ? LocalInstant(1980, 1, 1, 0, 0, 0)
                                            : LocalInstant(2107, 12, 31, 23, 59, 59));
    // The fields are read again for the replaced instant, because the offset taken from them below
    // must be the one in force at that date.
    localtime_r(&t, &lt);
  }
  // The division cuts toward zero. With an offset of 1172 seconds, minutes is 19 and 32 seconds
  // are left over, so the clock fields are recomputed as UTC plus 19 minutes to agree with the
  // "+00:19" that is written. An offset of -30 seconds gives 0 minutes, and so UTC time with
  // "+00:00".
  long offset = lt.tm_gmtoff;
  long minutes = offset / 60;
  if (offset % 60 != 0) {
    time_t shifted = t + minutes * 60;
    gmtime_r(&shifted, &lt);
  }
  // Every field has its fixed width: the year lies within 1980 to 2107 and an offset
  // within a day. Written by hand, as a formatted write for every file costs more.
  int magnitude = static_cast<int>((minutes < 0 ? -minutes : minutes) % (24 * 60));
  char* at = text.data();
  // Fills a field from its last digit to its first, so a short value gets leading zeros: 7 in two
  // digits is "07". Then it moves past the field and adds the separator, if there is one. The
  // calls below fill exactly the 25 characters of IsoTimeText, which leaves no room for a
  // terminating NUL; hence the returned view carries the length.
  auto put = [&at](int value, int digits, char after) {
    for (int i = digits - 1; i >= 0; --i, value /= 10) at[i] = static_cast<char>('0' + value % 10);
    at += digits;
    if (after != '\0') *at++ = after;
  };
  put(lt.tm_year + 1900, 4, '-');
  put(lt.tm_mon + 1, 2, '-');
  put(lt.tm_mday, 2, 'T');
  put(lt.tm_hour, 2, ':');
  put(lt.tm_min, 2, ':');
  put(lt.tm_sec, 2, minutes < 0 ? '-' : '+');
  put(magnitude / 60, 2, ':');
  put(magnitude % 60, 2, '\0');
  return std::string_view(text.data(), static_cast<std::size_t>(at - text.data()));
}

// Returns with the root object and the areas array still open; WriteClosing closes both.
JsonListing::JsonListing(TextSink& out, std::string_view version, std::int64_t started,
                         std::string_view title)
    : json_(out) {
  json_.BeginObject();
  json_.Key("schema");
  json_.AsciiString(kJsonSchemaId);
  json_.Key("version");
  json_.AsciiString(version);
  json_.Key("started");
  IsoTimeText text;
  json_.AsciiString(IsoLocalTime(started, text));
  json_.Key("title");
  json_.String(title);
  json_.Key("areas");
  json_.BeginArray();
}

// Number and name are kept as copies because EndArea, which ranks the area, is not given its
// record. The area's object and its entries array stay open until EndArea.
void JsonListing::BeginArea(std::int16_t counter, const FILEAREA& area) {
  counter_ = counter;
  areaName_ = area.name;
  json_.LineBreak();
  json_.BeginObject();
  json_.Key("number");
  json_.Number(counter);
  json_.Key("name");
  json_.String(area.name.data());
  json_.Key("level");
  json_.Number(area.level);
  json_.Key("listpath");
  json_.String(area.listpath.data());
  json_.Key("filepath");
  json_.String(area.filepath.data());
  json_.Key("entries");
  json_.BeginArray();
}

// Ends the description array and the entry's object that a file or missing entry leaves open. Does
// nothing when no entry is open, so it can be called before every new entry and at the area's end.
void JsonListing::CloseEntry() {
  if (!inEntry_) return;
  json_.EndArray();
  json_.EndObject();
  inEntry_ = false;
}

// A file, "+", comment, "+" sequence becomes three entries: the file with the first "+" line in
// its description, the comment, and a continuation of its own, as the comment has closed the
// file's entry.
void JsonListing::WriteLine(const ListedLine& line, const LineParts& parts) {
  if (line.kind == LineKind::kContinuation && inEntry_) {
    json_.String(parts.text);
    return;
  }
  CloseEntry();
  json_.LineBreak();
  json_.BeginObject();
  json_.Key("kind");
  switch (line.kind) {
    case LineKind::kFound:
    case LineKind::kMissing: {
      bool found = line.kind == LineKind::kFound;
      json_.AsciiString(found ? "file" : "missing");
      json_.Key("name");
      json_.String(parts.name);
      if (found) {
        json_.Key("found");
        json_.String(parts.found);
        json_.Key("size");
        json_.Bytes(line.size);
        json_.Key("date");
        IsoTimeText text;
        json_.AsciiString(IsoLocalTime(line.mtime, text));
      }
      json_.Key("downloads");
      // A missing entry's count is taken from its text, a found one's from the line.
      json_.Number(found ? line.downloads : DownloadCount(parts.text.c_str()));
      json_.Key("description");
      json_.BeginArray();
      json_.String(parts.text);
      for (const std::string& more : parts.more) json_.String(more);
      // Returns with the description array open, so that "+" lines can still join it; the kinds
      // below are closed at once.
      inEntry_ = true;
      return;
    }
    case LineKind::kContinuation:
      json_.AsciiString("continuation");
      break;
    case LineKind::kComment:
      json_.AsciiString("comment");
      break;
    case LineKind::kText:
    case LineKind::kExcluded:  // never written
      json_.AsciiString("text");
      break;
  }
  json_.Key("text");
  json_.String(parts.text);
  json_.EndObject();
}

// The parameters start with the bytes, but the document puts each count before its bytes. Areas
// and the board share this shape.
void JsonListing::WriteTotals(std::uint64_t length, std::uint32_t files, std::uint64_t dlength,
                              std::uint32_t dfiles) {
  json_.BeginObject();
  json_.Key("files");
  json_.Number(files);
  json_.Key("bytes");
  json_.Bytes(length);
  json_.Key("downloads");
  json_.Number(dfiles);
  json_.Key("bytesDownloaded");
  json_.Bytes(dlength);
  json_.EndObject();
}

void JsonListing::EndArea(std::uint64_t totAreaLength, std::uint32_t totAreaFiles,
                          std::uint64_t totAreaDLength, std::uint32_t totAreaDFiles) {
  // The area's last entry may still be open, and the entries array cannot end before it.
  CloseEntry();
  json_.EndArray();
  json_.Key("totals");
  WriteTotals(totAreaLength, totAreaFiles, totAreaDLength, totAreaDFiles);
  json_.EndObject();

  // The same ranking as the listing's, keeping what the listing's table has no room for.
  if (totAreaDFiles == 0) return;
  // An area without downloads never gets here: a 0 in the table would read as an empty slot and
  // end the ranking early.
  int k = AreaTopSlot(rankedDFiles_, totAreaDFiles);
  if (k == kTopSlots) return;
  // Moves the lower ranks down from the bottom up, so that none is overwritten before it is
  // copied; the last one drops out. With counts 9, 5, 2 and a new 7 for slot 1, the table becomes
  // 9, 7, 5, 2. Both arrays move together, as they share their index.
  for (int i = kTopSlots - 1; i > k; --i) {
    rankedDFiles_[i] = rankedDFiles_[i - 1];
    ranked_[i] = ranked_[i - 1];
  }
  rankedDFiles_[k] = totAreaDFiles;
  ranked_[k] = {counter_, areaName_, totAreaDLength};
  // The name is written from a bare pointer later, so the copy must end within its array.
  ranked_[k].name.back() = '\0';
}

void JsonListing::WriteClosing(std::uint64_t totLength, std::uint32_t totFiles,
                               std::uint64_t totDLength, std::uint32_t totDFiles) {
  json_.EndArray();
  json_.LineBreak();
  json_.Key("ranking");
  json_.BeginArray();
  // Slots fill from the top without gaps, so the first 0 ends the ranking; with no downloads at
  // all it is an empty array.
  for (int k = 0; k < kTopSlots && rankedDFiles_[k] != 0; ++k) {
    json_.LineBreak();
    json_.BeginObject();
    json_.Key("rank");
    json_.Number(k + 1);
    json_.Key("number");
    json_.Number(ranked_[k].number);
    json_.Key("name");
    json_.String(ranked_[k].name.data());
    json_.Key("downloads");
    json_.Number(rankedDFiles_[k]);
    json_.Key("bytesDownloaded");
    json_.Bytes(ranked_[k].dlength);
    json_.EndObject();
  }
  json_.EndArray();
  json_.LineBreak();
  json_.Key("totals");
  WriteTotals(totLength, totFiles, totDLength, totDFiles);
  json_.EndObject();
  json_.LineBreak();
  json_.Flush();
}
