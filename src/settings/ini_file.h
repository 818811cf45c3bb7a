// IniFile: the text of one initialisation file, held in memory and asked for values; never written.
//
// What a line means (lines end at LF; a CR just before the LF, or at the very end, belongs to the
// line end; a UTF-8 byte-order mark at the start of the file is skipped; blanks are space and tab):
//
//   [Name]        after leading blanks, "[" opens a section; its name runs to the next "]" (or the
//                 end of the line), blanks around it removed; anything after the "]" is ignored
//   ;text         after leading blanks, ";" makes the line a comment
//   key = value   the key is the text before the first "=", the value the text after it, each with
//                 the blanks around it removed; then one pair of equal quotes (" or ') enclosing
//                 the whole value is removed; then the value is cut to its first 2047 bytes
//
// Lines before the first section, lines without "=" and lines with an empty key are ignored.
// Section and key names compare without regard to ASCII letter case. A key found twice counts
// the first time, even when the second lies in a later section of the same name. Values are the
// file's bytes as they stand (no code-page conversion, no escapes), so "MAXVIEW=" gives the empty
// text, and quotes are the only way to keep blanks at a value's ends.
//
// Every look-up walks the text again; the file has a handful of keys and is asked thirteen times,
// so an index would cost more than it saves.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace narrowby::settings {

class IniFile {
  public:
    // The longest value handed out, in bytes; longer values are cut.
    static constexpr std::size_t kMaxValueBytes = 2047;
    // The most of a file that load() reads. A settings file is a few kilobytes; this only keeps a
    // huge file from stalling start-up. When a file is longer, its last line cut by the limit is
    // dropped too, so no value is ever taken from half a line.
    static constexpr std::size_t kMaxFileBytes = std::size_t{1} << 20;

    // An empty file: every look-up misses.
    IniFile() = default;

    // Reads the file at `path`. A file that cannot be read (missing, no permission, a directory,
    // FIFO, socket or device, a read error) gives an empty file; nothing here blocks on a FIFO.
    static IniFile load(const std::string& path);
    // The same, but nothing for a file that cannot be read, so that a caller can tell it from an
    // empty one and look elsewhere.
    static std::optional<IniFile> read(const std::string& path);
    // Takes `content` as a file's bytes.
    static IniFile parse(std::string_view content);

    // The value of `key` in `section`, or nothing when the section or the key is missing.
    std::optional<std::string> find(std::string_view section, std::string_view key) const;
    // The value of `key` in `section`, or `fallback` when the section or the key is missing.
    std::string readText(std::string_view section, std::string_view key,
                         std::string_view fallback) const;

  private:
    explicit IniFile(std::string content);

    std::string content_;  // without the byte-order mark
};

}  // namespace narrowby::settings
