// Every way a store keeps a file's bytes (copied, mapped, decoded from a compressed file, read
// from a pipe), held against the copied store of the same bytes: the same lines at the same
// offsets, in the same code page, with the same note and the same search results; the prefixes a
// load hands out while it reads; a mapped file changed under the store, and a file changed while it
// is read into the store's own memory; and the line index built in steps against the splitting
// rule.
#include <bzlib.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <lzma.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>
#include <zstd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/filter/keyword_filter.h"
#include "core/store/decompressor.h"
#include "core/store/file_mapping.h"
#include "core/store/line_index.h"
#include "core/store/line_store.h"
#include "core/store/memory_budget.h"
#include "core/text/text_codec.h"
#include "hex.h"
#include "reference.h"
#include "scratch_dir.h"

namespace narrowby {
namespace {

using test::referenceSplit;
using test::ScratchDir;

std::vector<std::string> linesOf(const LineStore& store) {
    std::vector<std::string> lines;
    for (LineIndex i = 0; i < store.lineCount(); ++i)
        lines.emplace_back(store.line(i));
    return lines;
}

std::string compressed(Compression kind, std::string_view bytes) {
    std::string out;
    switch (kind) {
        case Compression::Gzip: {
            z_stream stream{};
            EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
            out.resize(deflateBound(&stream, bytes.size()) + 64);
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
            stream.avail_in = static_cast<uInt>(bytes.size());
            stream.next_out = reinterpret_cast<Bytef*>(out.data());
            stream.avail_out = static_cast<uInt>(out.size());
            EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
            out.resize(stream.total_out);
            deflateEnd(&stream);
            break;
        }
        case Compression::Xz: {
            out.resize(lzma_stream_buffer_bound(bytes.size()));
            std::size_t written = 0;
            EXPECT_EQ(lzma_easy_buffer_encode(
                          6, LZMA_CHECK_CRC64, nullptr,
                          reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                          reinterpret_cast<std::uint8_t*>(out.data()), &written, out.size()),
                      LZMA_OK);
            out.resize(written);
            break;
        }
        case Compression::Zstd: {
            // With the checksum the zstd tool writes by default, so that damage shows.
            ZSTD_CCtx* context = ZSTD_createCCtx();
            ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
            out.resize(ZSTD_compressBound(bytes.size()));
            const std::size_t written =
                ZSTD_compress2(context, out.data(), out.size(), bytes.data(), bytes.size());
            ZSTD_freeCCtx(context);
            EXPECT_EQ(ZSTD_isError(written), 0u);
            out.resize(written);
            break;
        }
        case Compression::Bzip2: {
            out.resize(bytes.size() + bytes.size() / 100 + 600);
            auto length = static_cast<unsigned>(out.size());
            EXPECT_EQ(BZ2_bzBuffToBuffCompress(out.data(), &length, const_cast<char*>(bytes.data()),
                                               static_cast<unsigned>(bytes.size()), 9, 0, 0),
                      BZ_OK);
            out.resize(length);
            break;
        }
        case Compression::None:
            out = bytes;
            break;
    }
    return out;
}

// The store of `bytes` read through a pipe, written by another thread.
LoadResult loadThroughPipe(LineStore& store, const std::string& bytes,
                           const LoadOptions& options = {}) {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    std::thread writer([&] {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(ends[1], bytes.data() + done,
                                      std::min<std::size_t>(bytes.size() - done, 7000));
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        ::close(ends[1]);
    });
    const LoadResult result = store.loadStream(ends[0], "pipe", options);
    writer.join();
    ::close(ends[0]);
    return result;
}

// Contents that fool a careless store: breaks at the steps' and parts' boundaries (a megabyte),
// CR LF and lone CRs, a NUL, late non-ASCII text, each code page, UTF-16 with and without a mark.
std::vector<std::pair<std::string, std::string>> trickyContents() {
    std::vector<std::pair<std::string, std::string>> all = {
        {"empty", ""},
        {"one line", "abc"},
        {"breaks of every kind", "a\r\nb\rc\n\r\n\rd"},
        {"a NUL", std::string("one\ntwo\0three\n", 14)},
        {"Shift-JIS", "\x83\x65\x83\x58\x83\x67\r\n\x83\x41\x83\x5C\n"},
        {"EUC-JP", "\xA5\xC6\xA5\xB9\xA5\xC8\n\xC5\xEC\xB5\xFE\n"},
        {"UTF-8 mark", "\xEF\xBB\xBFhead\nend\n"},
        {"UTF-16 with a mark", std::string("\xFF\xFE"
                                           "a\0\n\0b\0",
                                           8)},
        {"UTF-16 big-endian", std::string("\0a\0\n\0b\0\r\0\n", 10)},
    };
    // A megabyte and more of lines whose breaks fall on and beside the first steps' ends.
    std::string big;
    for (int i = 0; big.size() < (3u << 20) + 777; ++i)
        big += "line " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 37), '.') +
               (i % 5 == 0   ? "\r\n"
                : i % 5 == 1 ? "\r"
                             : "\n");
    all.emplace_back("big", big);
    std::string crAtStep = std::string((1u << 20) - 1, 'x') + "\r\n" + std::string(100, 'y') + "\n";
    all.emplace_back("CR LF across the first step's end", crAtStep);
    all.emplace_back("late UTF-8 in a big file", big + "caf\xC3\xA9\n" + big);
    all.emplace_back("a NUL past the first steps", big + std::string("x\0y", 3) + big);
    // Surrogate pairs (U+1F600) at every other unit after a mark: a pipe's reads end inside
    // pairs, whose halves must reach the converter together.
    std::string pairs = "\xFF\xFE";
    for (int i = 0; pairs.size() < (200u << 10); ++i)
        pairs += i % 20 == 19 ? std::string("\n\0", 2) : std::string("\x3D\xD8\x00\xDE", 4);
    all.emplace_back("UTF-16 surrogate pairs across reads", pairs);
    return all;
}

TEST(StoreKindsOnThreads, EveryKindGivesWhatTheCopiedStoreGives) {
    ScratchDir dir;
    const Compression compressions[] = {Compression::Gzip, Compression::Xz, Compression::Zstd,
                                        Compression::Bzip2};
    for (const auto& [name, bytes] : trickyContents()) {
        const std::string path = dir.write("plain.txt", bytes);
        LineStore copied;
        LoadOptions copy;
        copy.keeping = ByteKeeping::Copy;
        ASSERT_TRUE(copied.load(path, copy)) << name;
        EXPECT_FALSE(copied.mapped()) << name;
        const Query query{{"e"}};
        const std::vector<LineIndex> hits = runFilter(copied, query, {.limit = 1 << 30}).lines;
        auto expectSame = [&](const LineStore& store, const std::string& kind) {
            ASSERT_EQ(store.lineCount(), copied.lineCount()) << name << ", " << kind;
            EXPECT_TRUE(linesOf(store) == linesOf(copied)) << name << ", " << kind;
            EXPECT_EQ(store.content(), copied.content()) << name << ", " << kind;
            for (LineIndex i = 0; i <= store.lineCount(); ++i)
                ASSERT_EQ(store.lineOffset(i), copied.lineOffset(i)) << name << ", " << kind;
            EXPECT_EQ(store.fileCodePage(), copied.fileCodePage()) << name << ", " << kind;
            EXPECT_EQ(store.codePage().id(), copied.codePage().id()) << name << ", " << kind;
            EXPECT_EQ(store.codePageNote()->invalidLines, copied.codePageNote()->invalidLines)
                << name << ", " << kind;
            EXPECT_EQ(runFilter(store, query, {.limit = 1 << 30}).lines, hits)
                << name << ", " << kind;
        };
        // The copy is the splitting rule's (the converted text's, for UTF-16).
        if (copied.fileCodePage() != CodePageId::Utf16) {
            EXPECT_TRUE(linesOf(copied) == referenceSplit(bytes)) << name;
        }
        LineStore mapped;
        LoadOptions map;
        map.keeping = ByteKeeping::Map;
        ASSERT_TRUE(mapped.load(path, map)) << name;
        EXPECT_EQ(mapped.mapped(), !bytes.empty() && copied.fileCodePage() != CodePageId::Utf16)
            << name;
        expectSame(mapped, "mapped");
        for (const Compression kind : compressions) {
            const std::string packed = dir.write("packed", compressed(kind, bytes));
            LineStore decoded;
            ASSERT_TRUE(decoded.load(packed)) << name << ", compression " << static_cast<int>(kind);
            expectSame(decoded, "compressed " + std::to_string(static_cast<int>(kind)));
        }
        LineStore piped;
        ASSERT_TRUE(loadThroughPipe(piped, bytes)) << name;
        expectSame(piped, "piped");
        for (const Compression kind : compressions) {
            LineStore pipedPacked;
            ASSERT_TRUE(loadThroughPipe(pipedPacked, compressed(kind, bytes))) << name;
            expectSame(pipedPacked, "piped, compression " + std::to_string(static_cast<int>(kind)));
        }
        LineStore assigned;
        ASSERT_TRUE(assigned.assign(bytes)) << name;
        expectSame(assigned, "assigned");
    }
}

// While a load reads, the stores it hands out are the final store's first lines, each one longer
// than the one before; before the code page is known, only lines before the first byte of 0x80 or
// more, which read alike in every code page.
TEST(StoreKindsOnThreads, PrefixesAreTheFinalStoresFirstLines) {
    ScratchDir dir;
    std::string ascii;
    for (int i = 0; ascii.size() < (5u << 20); ++i)
        ascii += "2026-01-01 request " + std::to_string(i) + "\n";
    const std::string late = ascii + "\x83\x65\x83\x58\x83\x67 " + ascii;
    for (const ByteKeeping keeping : {ByteKeeping::Copy, ByteKeeping::Map}) {
        for (const std::string* content : std::vector<const std::string*>{&ascii, &late}) {
            const std::string path = dir.write("log.txt", *content);
            std::vector<LineStore> prefixes;
            LoadOptions options;
            options.keeping = keeping;
            options.prefixes = [&](const LineStore& prefix) { prefixes.push_back(prefix); };
            LineStore store;
            ASSERT_TRUE(store.load(path, options));
            ASSERT_GE(prefixes.size(), 2u);
            const std::vector<std::string> all = linesOf(store);
            const Query query{{"9999"}};
            const std::vector<LineIndex> hits = runFilter(store, query, {.limit = 1 << 30}).lines;
            LineIndex before = 0;
            for (const LineStore& prefix : prefixes) {
                EXPECT_GT(prefix.lineCount(), before);
                before = prefix.lineCount();
                ASSERT_LT(prefix.lineCount(), store.lineCount());
                for (LineIndex i = 0; i < prefix.lineCount(); i += 997)
                    ASSERT_EQ(prefix.line(i), all[i]);
                EXPECT_EQ(prefix.line(prefix.lineCount() - 1), all[prefix.lineCount() - 1]);
                std::vector<LineIndex> firstHits;
                for (const LineIndex hit : hits) {
                    if (hit < prefix.lineCount())
                        firstHits.push_back(hit);
                }
                EXPECT_EQ(runFilter(prefix, query, {.limit = 1 << 30}).lines, firstHits);
                if (content == &late && prefix.codePage().id() != store.codePage().id()) {
                    // Not known yet: every line handed out is ASCII.
                    EXPECT_LE(prefix.content().size(), ascii.size());
                }
            }
        }
    }
}

// A mapped file changed under the store: cut short, the store reads zeros past the new end and
// says it changed, and the program goes on; written in place or grown, it says it changed;
// replaced at its path by another file, it still reads the file it mapped, whole.
TEST(MappedStore, ChangesUnderItAreSeenAndNeverEndTheProgram) {
    ScratchDir dir;
    std::string content;
    for (int i = 0; content.size() < (1u << 20); ++i)
        content += "line " + std::to_string(i) + " of a mapped file\n";
    LoadOptions map;
    map.keeping = ByteKeeping::Map;

    const std::string path = dir.write("cut.txt", content);
    LineStore cut;
    ASSERT_TRUE(cut.load(path, map));
    ASSERT_TRUE(cut.mapped());
    EXPECT_TRUE(cut.unchanged());
    ASSERT_EQ(::truncate(path.c_str(), 1000), 0);
    // Every line is read: those past the new end read as zeros.
    std::size_t zeros = 0;
    for (LineIndex i = 0; i < cut.lineCount(); ++i) {
        for (const char c : cut.line(i))
            zeros += c == '\0' ? 1 : 0;
    }
    EXPECT_GT(zeros, 0u);
    EXPECT_FALSE(cut.unchanged());
    EXPECT_TRUE(cut.cutShort());
    EXPECT_EQ(runFilter(cut, Query{{"line"}}, {.limit = 1 << 30}).lines.size() > 0, true);

    const std::string rewritten = dir.write("rewritten.txt", content);
    LineStore edited;
    ASSERT_TRUE(edited.load(rewritten, map));
    {
        std::fstream file(rewritten, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(10);
        file.write("EDITED", 6);
    }
    // The time may stay within the same tick: the size is kept, the time set apart.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1600000000, 123}};
    ASSERT_EQ(::utimensat(AT_FDCWD, rewritten.c_str(), times, 0), 0);
    EXPECT_FALSE(edited.unchanged());
    LineStore notGrown;
    EXPECT_EQ(edited.loadAppended(rewritten, notGrown).failure, LoadFailure::NotAppended);

    const std::string replacedPath = dir.write("replaced.txt", content);
    LineStore replaced;
    ASSERT_TRUE(replaced.load(replacedPath, map));
    const std::string other = dir.write("other.txt", "another file\n");
    ASSERT_EQ(::rename(other.c_str(), replacedPath.c_str()), 0);
    EXPECT_TRUE(replaced.unchanged());
    EXPECT_TRUE(linesOf(replaced) == referenceSplit(content));

    // Grown at its end: changed, and the grown store is a whole load's.
    const std::string logPath = dir.write("log.txt", content);
    LineStore log;
    ASSERT_TRUE(log.load(logPath, map));
    std::ofstream(logPath, std::ios::binary | std::ios::app) << "one more\n";
    EXPECT_FALSE(log.unchanged());
    EXPECT_FALSE(log.cutShort()) << "grown, not cut short";
    LineStore grown;
    ASSERT_TRUE(log.loadAppended(logPath, grown));
    EXPECT_TRUE(grown.mapped());
    EXPECT_TRUE(grown.unchanged());
    EXPECT_TRUE(linesOf(grown) == referenceSplit(content + "one more\n"));
    // Edited in place and grown: the proof, taken when the file was mapped, fails.
    {
        std::fstream file(logPath, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(5);
        file.write("X", 1);
    }
    std::ofstream(logPath, std::ios::binary | std::ios::app) << "and more\n";
    LineStore again;
    EXPECT_EQ(grown.loadAppended(logPath, again).failure, LoadFailure::NotAppended);
}

// A file saved over in place while the load copies, converts or decodes its bytes into memory
// of the store's own fails the load as changed, whatever the bytes read hold, and leaves the
// previous lines; left alone, the same file loads its lines. The file is rewritten with bytes of
// the same size, or grown by a line, as soon as the load hands out its first lines: a plain file
// that only grew (a log written to) loads as it was opened, any other fails. No lines handed out
// after the rewrite hold old bytes and new together.
TEST(OwnBytesStore, AFileRewrittenDuringTheLoadFailsAndKeepsThePreviousLines) {
    ScratchDir dir;
    std::string content;
    std::string edited;
    for (int i = 0; content.size() < (6u << 20); ++i) {
        content += "line " + std::to_string(i) + " of a saved file\n";
        edited += "LINE " + std::to_string(i) + " of a saved file\n";
    }
    const auto utf16 = [](std::string_view ascii) {
        std::string units = "\xFF\xFE";
        for (const char c : ascii) {
            units += c;
            units += '\0';
        }
        return units;
    };
    struct Road {
        const char* name;
        std::string bytes;
        std::string rewritten;  // of the same size
        ByteKeeping keeping;
        bool unmappable;  // every mapping guard is taken: the file is read into a copy
        bool grownLoads;  // grown during the load, it loads as it was opened
    };
    enum class Change { None, Rewritten, Grown };
    const std::string gzip = compressed(Compression::Gzip, content);
    const std::vector<Road> roads = {
        {"plain, copied", content, edited, ByteKeeping::Copy, false, true},
        {"utf-16, mapped", utf16(content), utf16(edited), ByteKeeping::Auto, false, false},
        {"utf-16, copied", utf16(content), utf16(edited), ByteKeeping::Auto, true, false},
        // The same bytes written again: only the file's stamp tells.
        {"compressed", gzip, gzip, ByteKeeping::Auto, false, false},
    };
    const std::string guardFile = dir.write("guard.txt", "g");
    const std::vector<std::string> oldLines = referenceSplit(content);
    const std::vector<std::string> newLines = referenceSplit(edited);
    const auto startsWith = [](const std::vector<std::string>& whole,
                               const std::vector<std::string>& part) {
        return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
    };
    for (const Road& road : roads) {
        for (const Change change : {Change::None, Change::Rewritten, Change::Grown}) {
            const std::string label =
                std::string(road.name) + (change == Change::Rewritten ? ", rewritten"
                                          : change == Change::Grown   ? ", grown"
                                                                      : "");
            const std::string path = dir.write("saved.txt", road.bytes);
            // The file's time lies in the past, so the rewrite moves it even within a clock tick.
            struct timespec times[2] = {{0, UTIME_OMIT}, {1600000000, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
            std::vector<FileMapping> guards;
            while (road.unmappable) {
                std::optional<FileMapping> held =
                    FileMapping::map(::open(guardFile.c_str(), O_RDONLY | O_CLOEXEC), 1);
                if (!held)
                    break;
                guards.push_back(std::move(*held));
            }
            EXPECT_EQ(guards.empty(), !road.unmappable) << label;

            LineStore store;
            ASSERT_TRUE(store.assign("previous\nlines", CodePageId::Cp932));
            int handedOut = 0;
            LoadOptions options;
            options.keeping = road.keeping;
            options.prefixes = [&](const LineStore& prefix) {
                if (handedOut++ > 0) {
                    // No lines of the old bytes and the new together are ever shown.
                    const std::vector<std::string> lines = linesOf(prefix);
                    EXPECT_TRUE(startsWith(oldLines, lines) || startsWith(newLines, lines))
                        << label << ": " << lines.size() << " lines handed out mixed";
                    return;
                }
                if (change == Change::None)
                    return;
                const std::string_view bytes =
                    change == Change::Rewritten ? std::string_view(road.rewritten) : "one more\n";
                const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
                ASSERT_GE(fd, 0);
                const off_t at = change == Change::Rewritten ? 0 : ::lseek(fd, 0, SEEK_END);
                EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), at),
                          static_cast<ssize_t>(bytes.size()));
                ::close(fd);
            };
            const LoadResult result = store.load(path, options);
            guards.clear();
            EXPECT_GT(handedOut, 0) << label << ": lines handed out before the load's end";
            if (change == Change::Rewritten || (change == Change::Grown && !road.grownLoads)) {
                EXPECT_EQ(result.failure, LoadFailure::Changed) << label;
                EXPECT_TRUE(change == Change::Grown ||
                            result.message.find("changed while it was read") != std::string::npos)
                    << label << ": " << result.message;
                EXPECT_EQ(linesOf(store), (std::vector<std::string>{"previous", "lines"})) << label;
                EXPECT_EQ(store.codePage().id(), CodePageId::Cp932) << label;
            } else {
                EXPECT_TRUE(result) << label << ": " << result.message;
                EXPECT_FALSE(store.mapped()) << label;
                EXPECT_TRUE(linesOf(store) == referenceSplit(content)) << label;
            }
        }
    }
}

// A compressed file cut short, or damaged, fails as a read error after handing out what could be
// read, and leaves the previous lines; a stream of several compressed streams reads as one.
TEST(StoreKinds, DamagedCompressedFilesFailAndKeepThePreviousLines) {
    ScratchDir dir;
    std::string content;
    for (int i = 0; content.size() < (3u << 20); ++i)
        content += "compressed line " + std::to_string(i) + "\n";
    for (const Compression kind :
         {Compression::Gzip, Compression::Xz, Compression::Zstd, Compression::Bzip2}) {
        const std::string whole = compressed(kind, content);
        for (const bool cutShort : {true, false}) {
            std::string broken = whole;
            if (cutShort)
                broken.resize(broken.size() * 2 / 3);
            else
                broken[broken.size() / 2] = static_cast<char>(broken[broken.size() / 2] ^ 0x5A);
            const std::string path = dir.write("broken", broken);
            LineStore store;
            ASSERT_TRUE(store.assign("previous\n"));
            LoadOptions options;
            std::size_t handedOut = 0;
            options.prefixes = [&](const LineStore& prefix) { handedOut = prefix.lineCount(); };
            const LoadResult result = store.load(path, options);
            EXPECT_EQ(result.failure, LoadFailure::ReadError)
                << static_cast<int>(kind) << (cutShort ? " cut short" : " damaged");
            EXPECT_FALSE(result.message.empty());
            EXPECT_TRUE(linesOf(store) == std::vector<std::string>{"previous"});
            if (cutShort) {
                EXPECT_GT(handedOut, 0u) << static_cast<int>(kind);
            }
        }
        const std::string twice = dir.write("twice", whole + compressed(kind, "tail\n"));
        LineStore store;
        ASSERT_TRUE(store.load(twice)) << static_cast<int>(kind);
        EXPECT_TRUE(linesOf(store) == referenceSplit(content + "tail\n")) << static_cast<int>(kind);
    }
}

// Indexed in steps that end anywhere, cut into parts and pieces as small as one byte, a content
// gives the lines of the splitting rule: whether its bytes are all at hand, or read piece by piece
// into a block that held other bytes (breaks and NULs) before, and may end short of what was
// asked.
TEST(LineIndexerOnThreads, StepsPartsAndPiecesEndingAnywhereIndexAsTheRuleSplits) {
    std::mt19937 random(20270102);
    const std::string pieces[] = {
        "a", "bc", "\r", "\n", "\r\n", "\xE3\x81\x82", std::string(1, '\0')};
    const IndexCuts cuts[] = {{1, 1}, {1, 2}, {3, 5}, {16, 7}, {64, 64}, {}};
    for (int round = 0; round < 600; ++round) {
        std::string content;
        const std::size_t count = random() % 200;
        for (std::size_t i = 0; i < count; ++i) {
            // Mostly text, so that a NUL often comes late.
            content += pieces[random() % 5 == 0 ? random() % std::size(pieces) : random() % 6];
        }
        const IndexCuts cut = cuts[random() % std::size(cuts)];
        const bool reads = round % 2 == 1;
        // A read file may end before the size it was opened with.
        const std::size_t ends =
            reads && random() % 3 == 0 ? random() % (content.size() + 1) : content.size();
        std::string block(content.size() + 64, "\r\n\0x"[random() % 4]);
        LineIndexer indexer(nullptr, 0, 0, cut);
        std::uint64_t known = 0;
        while (!indexer.ended()) {
            const std::uint64_t want =
                std::min<std::uint64_t>(content.size() - known, random() % 40);
            if (!reads) {
                known += want;
                ASSERT_TRUE(
                    indexer.advance(content.data(), known, known == content.size(), nullptr));
                continue;
            }
            const LineIndexer::PieceRead read = [&](std::uint64_t at, std::uint64_t size) {
                const std::uint64_t put = at >= ends ? 0 : std::min<std::uint64_t>(size, ends - at);
                std::memcpy(block.data() + at, content.data() + at, put);
                return static_cast<std::int64_t>(put);
            };
            LineIndexer::Reading reading;
            ASSERT_TRUE(indexer.readAndAdvance(block.data(), known, want, read, reading, nullptr));
            ASSERT_EQ(reading.error, 0);
            known += reading.got;
            const bool atEnd = reading.cutShort || known == content.size();
            ASSERT_TRUE(indexer.advance(block.data(), known, atEnd, nullptr));
            ASSERT_TRUE(indexer.ended() || !atEnd);
        }
        const std::string_view read = std::string_view(content).substr(0, ends);
        const std::vector<std::string> expected = referenceSplit(read);
        ASSERT_EQ(indexer.lineCount(), expected.size()) << test::hex(read) << " " << reads;
        const std::uint64_t* starts = indexer.index()->entries();
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const std::string_view line =
                LineStore::lineBefore(read.data() + starts[i], read.data() + starts[i + 1]);
            ASSERT_EQ(line, expected[i]) << test::hex(read) << " line " << i << " " << reads;
        }
        const std::size_t nul = read.find('\0');
        EXPECT_EQ(indexer.indexed(), nul == std::string::npos ? read.size() : nul);
        const std::size_t high = read.find('\xE3');
        EXPECT_EQ(indexer.firstHigh(),
                  std::min(high == std::string::npos ? read.size() : high, indexer.indexed()));
    }
}

// A step whose lines fill the index block to its last entry but the slack still writes every
// one of them (a new block holds 65536 entries).
TEST(LineIndexerOnThreads, LinesThatFillTheBlockAreAllWritten) {
    for (const std::size_t breaks : {65531u, 65532u, 65533u, 65534u, 65535u}) {
        const std::string content(breaks, '\n');
        for (const bool reads : {false, true}) {
            LineIndexer indexer;
            if (reads) {
                std::string block(content.size(), 'x');
                const LineIndexer::PieceRead read = [&](std::uint64_t at, std::uint64_t size) {
                    std::memcpy(block.data() + at, content.data() + at, size);
                    return static_cast<std::int64_t>(size);
                };
                LineIndexer::Reading reading;
                ASSERT_TRUE(indexer.readAndAdvance(block.data(), 0, content.size(), read, reading,
                                                   nullptr));
                ASSERT_TRUE(indexer.advance(block.data(), content.size(), true, nullptr));
            } else {
                ASSERT_TRUE(indexer.advance(content.data(), content.size(), true, nullptr));
            }
            ASSERT_EQ(indexer.lineCount(), breaks) << reads;
            const std::uint64_t* starts = indexer.index()->entries();
            for (std::size_t i = 0; i <= breaks; ++i)
                ASSERT_EQ(starts[i], i) << breaks << " " << reads;
        }
    }
}

// A read that fails fails the step and indexes nothing of it; a stop raised ends it.
TEST(LineIndexerOnThreads, AFailedReadOrAStopIndexesNothingOfTheStep) {
    const std::string content = "one\ntwo\nthree\nfour\n";
    std::string block(content.size(), 'x');
    LineIndexer indexer(nullptr, 0, 0, {4, 3});
    const LineIndexer::PieceRead read = [&](std::uint64_t at, std::uint64_t size) -> std::int64_t {
        if (at + size > 10)
            return -EIO;
        std::memcpy(block.data() + at, content.data() + at, size);
        return static_cast<std::int64_t>(size);
    };
    LineIndexer::Reading reading;
    ASSERT_TRUE(indexer.readAndAdvance(block.data(), 0, content.size(), read, reading, nullptr));
    EXPECT_EQ(reading.error, EIO);
    EXPECT_EQ(indexer.lineCount(), 0u);
    const std::atomic<bool> stop{true};
    EXPECT_FALSE(indexer.readAndAdvance(block.data(), 0, 8, read, reading, &stop));
    EXPECT_FALSE(indexer.advance(content.data(), content.size(), true, &stop));
    EXPECT_EQ(indexer.lineCount(), 0u);
}

// A copy is made while it fits an eighth of the memory the process may use, with what the store
// it replaces still holds, and half of what is available now.
TEST(MemoryBudget, CopiesWhatFitsAndMapsTheRest) {
    const std::uint64_t gib = 1ull << 30;
    const MemoryFigures machine{16 * gib, 12 * gib, std::nullopt};
    EXPECT_TRUE(copyFits(2 * gib, 0, machine));
    EXPECT_FALSE(copyFits(2 * gib + 1, 0, machine));
    EXPECT_FALSE(copyFits(gib, gib + 1, machine));
    const MemoryFigures limited{16 * gib, 12 * gib, gib};
    EXPECT_TRUE(copyFits(gib / 8, 0, limited));
    EXPECT_FALSE(copyFits(gib / 8 + 1, 0, limited));
    const MemoryFigures busy{16 * gib, gib, std::nullopt};
    EXPECT_FALSE(copyFits(gib, 0, busy));
    EXPECT_TRUE(copyFits(gib, 0, MemoryFigures{}));
    const MemoryFigures here = memoryFigures();
    EXPECT_GT(here.total, 0u);
    EXPECT_GT(here.available, 0u);
}

}  // namespace
}  // namespace narrowby
