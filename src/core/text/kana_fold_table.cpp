// kana_fold_table OUTPUT: writes the kana fold that ICU's transliterator gives as the braced
// initialisers of a std::vector<UnicodeFold>, for unicode_folds.cpp to build in.
#include <cstdio>
#include <vector>

#include "core/text/unicode_folds.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: kana_fold_table OUTPUT\n", stderr);
        return 2;
    }
    // Without ICU's transliterator data there is no fold to build in, and no program to build.
    const std::vector<narrowby::UnicodeFold> folds = narrowby::transliteratedKanaFolds();
    if (folds.empty()) {
        std::fputs("kana_fold_table: ICU's Hiragana-Katakana transliterator gave no fold\n",
                   stderr);
        return 1;
    }
    std::FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::fputs("// Written by kana_fold_table from ICU's Hiragana-Katakana transliterator.\n", out);
    for (const narrowby::UnicodeFold& fold : folds) {
        std::fputs("{U\"", out);
        for (const char32_t c : fold.from)
            std::fprintf(out, "\\U%08X", static_cast<unsigned>(c));
        std::fprintf(out, "\", U'\\U%08X'},\n", static_cast<unsigned>(fold.to));
    }
    const bool written = std::ferror(out) == 0;
    if (std::fclose(out) != 0 || !written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
