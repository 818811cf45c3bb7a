#include "core/store/file_pieces.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "core/parallel_parts.h"
#include "core/store/decompressor.h"
#include "core/store/growth_proof.h"
#include "core/store/line_breaks.h"
#include "core/store/regular_file.h"
#include "core/store/store_load.h"
#include "core/text/ascii.h"
#include "core/text/code_page_detect.h"

namespace narrowby {
namespace {

// A thread's stretch of pieces: the memory one page table maps.
constexpr std::uint64_t kStretchBytes = 2u << 20;
// The first pass looks for the first byte of 0x80 or more, or NUL, in blocks of this size.
constexpr std::uint64_t kSearchBlock = kStretchBytes;

const char* findNul(const char* data, std::uint64_t size) {
    return static_cast<const char*>(std::memchr(data, '\0', size));
}

// The first byte of 0x80 or more, or NUL, among `size` bytes; `size` when there is none. The
// first block is searched on this thread, where most files hold such a byte; the others are taken
// in order by every thread, and none is taken past one that holds such a byte: every block before
// the first that does was searched whole.
std::uint64_t firstHighOrNul(const char* data, std::uint64_t size) {
    const std::uint64_t blocks = (size + kSearchBlock - 1) / kSearchBlock;
    std::atomic<std::uint64_t> next{1};
    std::atomic<std::uint64_t> found{size};
    const auto search = [&](std::uint64_t block) {
        const std::uint64_t from = block * kSearchBlock;
        const std::uint64_t length = std::min(kSearchBlock, size - from);
        std::uint64_t at = firstHighByte(data + from, length);
        if (const char* nul = findNul(data + from, at))
            at = static_cast<std::uint64_t>(nul - data) - from;
        if (at == length)
            return;
        std::uint64_t was = found.load(std::memory_order_relaxed);
        while (from + at < was && !found.compare_exchange_weak(was, from + at))
            ;
    };
    search(0);
    if (found.load() < size || blocks == 1)
        return found.load();
    runParts(std::min<std::uint64_t>(partThreads(kEveryCore), blocks - 1), [&](std::size_t) {
        for (;;) {
            const std::uint64_t block = next.fetch_add(1, std::memory_order_relaxed);
            if (block >= blocks || block * kSearchBlock >= found.load(std::memory_order_relaxed))
                return;
            search(block);
        }
    });
    return found.load();
}

// The code page a load of a file with these bytes chooses on its own, the file not being UTF-16:
// detectCodePage of the content as far as detection may look past its first byte of 0x80 or more,
// and one byte further, so that it reads what it reads of any longer content.
const CodePage& detectedCodePage(std::string_view bytes) {
    const std::uint64_t hit = firstHighOrNul(bytes.data(), bytes.size());
    if (hit == bytes.size() || bytes[hit] == '\0')
        return CodePage::get(detectCodePage(bytes.substr(0, hit), hit).codePage);
    std::string_view content = bytes.substr(0, detectionReach(hit) + 1);
    if (const char* nul = findNul(content.data() + hit, content.size() - hit))
        content = content.substr(0, static_cast<std::size_t>(nul - content.data()));
    return CodePage::get(detectCodePage(content, hit).codePage);
}

}  // namespace

std::optional<FilePieces> FilePieces::open(const std::string& path, CodePageChoice choice,
                                           std::uint64_t pieceBytes) {
    if (choice == CodePageId::Utf16)
        return std::nullopt;
    auto file = std::make_unique<RegularFile>(path);
    if (file->state() != RegularFile::State::Open || file->size() == 0)
        return std::nullopt;
    std::optional<FileMapping> mapping = FileMapping::map(::dup(file->descriptor()), file->size());
    if (!mapping)
        return std::nullopt;
    std::string proof = growthProof(mapping->data(), mapping->size());
    const std::string_view bytes(mapping->data(), mapping->size());
    const std::string_view head = bytes.substr(0, kUtf16Evidence);
    if (compressionOf(head) != Compression::None || (!choice && showsUtf16(head)))
        return std::nullopt;
    const CodePage& codePage = choice ? CodePage::get(*choice) : detectedCodePage(bytes);
    FilePieces pieces(std::move(file), std::move(*mapping), std::move(proof), codePage,
                      std::max<std::uint64_t>(pieceBytes, 1));
    if (!pieces.stillAsMapped())
        return std::nullopt;
    return pieces;
}

bool FilePieces::stillAsMapped() const {
    // A log written to meanwhile only grew: what was read of it is what it held when mapped.
    return mapping_.unchanged() ||
           (!mapping_.lost() && onlyGrewPast(*file_, mapping_.size(), proof_));
}

LineStore FilePieces::lines(std::uint64_t from, std::uint64_t to,
                            std::vector<std::uint64_t>& starts, bool& ended) const {
    const char* data = mapping_.data() + from;
    std::uint64_t nul = 0;
    const std::uint64_t breaks = countLineEndsToNul(data, to - from, nul);
    ended = nul < to - from;
    if (starts.size() < breaks + 2)
        starts.resize(breaks + 2);
    const std::uint64_t entries = indexLineStarts(data, nul, starts.data(), breaks + 2);
    return LineStore::over({data, static_cast<std::size_t>(nul)}, starts.data(), entries - 1,
                           *codePage_);
}

LineStore FilePieces::firstLines(std::vector<std::uint64_t>& starts) const {
    const std::uint64_t size = mapping_.size();
    bool ended = false;
    return lines(0, afterBreak(mapping_.data(), size, std::min(kPieceBytes, size)), starts, ended);
}

std::optional<std::size_t> FilePieces::visit(const Visit& visit, const Wanted& wanted,
                                             const InOrder& inOrder) const {
    const char* data = mapping_.data();
    const std::uint64_t size = mapping_.size();
    const std::uint64_t pieces = count();
    // Each piece starts after the first line break at or after its nominal start, and ends where
    // the next one starts: a line longer than a piece leaves the pieces it covers empty.
    auto startOf = [&](std::uint64_t k) {
        return k == 0 ? 0 : k >= pieces ? size : afterBreak(data, size, k * pieceBytes_);
    };
    // A thread takes a stretch of pieces at a time: threads that map pages of the same stretch
    // of memory would wait on each other's page table.
    const std::uint64_t stretch = std::max<std::uint64_t>(1, kStretchBytes / pieceBytes_);
    const std::uint64_t stretches = (pieces + stretch - 1) / stretch;
    std::atomic<std::uint64_t> next{0};
    std::atomic<std::uint64_t> last{pieces - 1};  // the piece the content ends in
    // The pieces handed to inOrder so far, and those handled and not yet handed on (1; 2 where the
    // content ends), which the one thread that holds the lock hands on in order.
    std::mutex handOnLock;
    std::uint64_t handedOn = 0;
    std::vector<std::uint8_t> handled(inOrder ? pieces : 0, 0);
    std::atomic<bool> enough{false};  // inOrder wants no more, or the content ended
    const auto handOn = [&](std::uint64_t k, bool ended) {
        const std::lock_guard lock(handOnLock);
        handled[k] = ended ? 2 : 1;
        while (!enough.load(std::memory_order_relaxed) && handedOn < pieces &&
               handled[handedOn] != 0) {
            const bool end = handled[handedOn] == 2;
            if (!inOrder(static_cast<std::size_t>(handedOn++)) || end)
                enough.store(true, std::memory_order_relaxed);
        }
    };
    // The pieces of the stretch from piece `first`; false once no more are wanted.
    const auto handleStretch = [&](std::uint64_t first, std::vector<std::uint64_t>& starts) {
        for (std::uint64_t k = first; k < std::min(pieces, first + stretch); ++k) {
            if (k > last.load(std::memory_order_relaxed) || enough.load(std::memory_order_relaxed))
                return false;
            const std::uint64_t from = startOf(k);
            const std::uint64_t to = startOf(k + 1);
            bool ended = false;
            if (from >= to) {
                // No line starts in the piece.
            } else if (!wanted || wanted(static_cast<std::size_t>(k),
                                         {data + from, static_cast<std::size_t>(to - from)})) {
                const LineStore piece = lines(from, to, starts, ended);
                visit(static_cast<std::size_t>(k), piece);
            } else {
                ended = findNul(data + from, to - from) != nullptr;
            }
            if (ended) {
                std::uint64_t was = last.load(std::memory_order_relaxed);
                while (k < was && !last.compare_exchange_weak(was, k))
                    ;
            }
            if (inOrder)
                handOn(k, ended);
        }
        return true;
    };
    // Pieces handed on in order go first through the first stretch on this thread: where its
    // lines are all that is wanted (a common term's first lines), no thread is started.
    if (inOrder) {
        std::vector<std::uint64_t> starts;
        next.store(1, std::memory_order_relaxed);
        handleStretch(0, starts);
    }
    if (!enough.load(std::memory_order_relaxed) && next.load(std::memory_order_relaxed) < stretches)
        runParts(
            std::min<std::uint64_t>(partThreads(kEveryCore),
                                    stretches - next.load(std::memory_order_relaxed)),
            [&](std::size_t) {
                std::vector<std::uint64_t> starts;
                for (;;) {
                    const std::uint64_t first =
                        next.fetch_add(1, std::memory_order_relaxed) * stretch;
                    if (first >= pieces || !handleStretch(first, starts))
                        return;
                }
            },
            // A visit that threw: the other threads take no more stretches.
            [&] {
                next.store(stretches, std::memory_order_relaxed);
                enough.store(true, std::memory_order_relaxed);
            });
    if (!stillAsMapped())
        return std::nullopt;
    return static_cast<std::size_t>(last.load() + 1);
}

}  // namespace narrowby
