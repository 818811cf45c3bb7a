// Writes a realistic test file of mixed ASCII logs and Shift-JIS CSV lines.
//
//   make_corpus OUTPUT LINES
//
// Every Shift-JIS text is converted from UTF-8 through the core's converter. The CSV lines are
// full of trail bytes that look like ASCII: 0x5C (ソ, 表, 能, 十) and 0x41-0x5A (ア, カ, Ｚ).
// One line in 100,000 holds the rare words "zebrafish" and "quokka" (both), so a two-term AND
// of them is a full scan with few hits; "error" is common.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/text/text_codec.h"

namespace {

std::uint64_t state = 0x9E3779B97F4A7C15ull;
std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
std::size_t pick(std::size_t n) {
    return static_cast<std::size_t>(next() % n);
}

std::string sjis(const char* utf8) {
    return narrowby::encodeFromUtf8(utf8, narrowby::CodePageId::Cp932).value();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: make_corpus OUTPUT LINES\n", stderr);
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out)
        return 1;
    const long long lines = std::atoll(argv[2]);

    const std::vector<std::string> levels = {"INFO ", "DEBUG", "WARN ", "error", "TRACE"};
    const std::vector<std::string> paths = {"/api/v1/items", "/api/v2/orders", "/static/app.js",
                                            "/login",        "/search",        "/Users/Profile"};
    const std::vector<std::string> users = {"tanaka",   "suzuki", "Sato",
                                            "WATANABE", "ito",    "yamamoto"};
    std::vector<std::string> places, goods, words;
    for (const char* s : {"東京都港区", "大阪府大阪市", "北海道札幌市", "福岡県福岡市", "十日町市",
                          "神奈川県横浜市"})
        places.push_back(sjis(s));
    for (const char* s : {"ソフトウェア開発", "表示装置", "能力評価", "アカウント管理",
                          "データベース", "ＡＢＣ商事", "カタログ", "予定表"})
        goods.push_back(sjis(s));
    for (const char* s : {"申請中", "完了", "保留", "取消", "ソート済", "確認待ち"})
        words.push_back(sjis(s));

    std::string line;
    char number[64];
    for (long long i = 0; i < lines; ++i) {
        line.clear();
        const bool rare = next() % 100000 == 0;
        if (next() % 2 == 0) {
            std::snprintf(number, sizeof number, "2026-12-%02d %02d:%02d:%02d.%03d ",
                          1 + static_cast<int>(pick(28)), static_cast<int>(pick(24)),
                          static_cast<int>(pick(60)), static_cast<int>(pick(60)),
                          static_cast<int>(pick(1000)));
            line += number;
            line += levels[pick(levels.size())];
            std::snprintf(number, sizeof number,
                          " [worker-%02d] request id=%08llx user=", static_cast<int>(pick(32)),
                          static_cast<unsigned long long>(next() & 0xFFFFFFFF));
            line += number;
            line += users[pick(users.size())];
            line += " path=";
            line += paths[pick(paths.size())];
            std::snprintf(number, sizeof number, "/%d status=%d time=%dms",
                          static_cast<int>(pick(100000)), pick(10) == 0 ? 500 : 200,
                          static_cast<int>(pick(900)));
            line += number;
            if (rare)
                line += " note=zebrafish quokka";
            line += "\n";
        } else {
            std::snprintf(number, sizeof number, "%lld,", 100000 + i);
            line += number;
            line += places[pick(places.size())] + ",";
            line += goods[pick(goods.size())] + ",";
            line += words[pick(words.size())] + ",";
            std::snprintf(number, sizeof number, "2026/%02d/%02d,%d,",
                          1 + static_cast<int>(pick(12)), 1 + static_cast<int>(pick(28)),
                          static_cast<int>(pick(10000000)));
            line += number;
            line += goods[pick(goods.size())] + places[pick(places.size())];
            if (rare)
                line += ",Zebrafish,QUOKKA";
            line += "\r\n";
        }
        std::fwrite(line.data(), 1, line.size(), out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
