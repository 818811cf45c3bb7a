#include "settings/settings.h"

namespace narrowby::settings {

// Kept in UTF-8, as the window shows it; the user saves it with whatever encoding the editor
// picks, and the reader takes the bytes as they stand. Line 34 ends in a blank on purpose.
const std::vector<std::string_view>& settingsTemplate() {
    static const std::vector<std::string_view> lines = {
        ";narrowby.ini（これは定義ファイルです）",
        ";■■■■■■■■■■■■■■■■■■■■",
        ";実行ファイルと同じ名前と.iniをつけて実行ファイルと",
        ";同じ所に保存",
        ";全体を範囲指定してクリップボードに取り込みメモ帳に",
        ";貼り付けてメモ帳から保存してください",
        ";右クリックで全体範囲指定後コピー",
        ";■■■■■■■■■■■■■■■■■■■■",
        ";標準状態の定義",
        ";",
        "[NRBY]",
        ";IMEMODEはキーワード検索用",
        ";(0=変化無,1=IMEOFF,2=ひらがな,3=カタカナ)",
        "IMEMODE=0",
        ";",
        ";検索表示リミッター(初期値 500)",
        "MAXVIEW=500",
        ";",
        ";入力連動の状態(1でチェック状態)",
        "INRTIME=0",
        ";",
        ";検索条件(AND=0 , OR=1)",
        "IFOR=0",
        ";",
        ";narrowbyの表示状態(0=標準 , 1=常時最前)",
        "FORMSTYLE=1",
        ";",
        ";起動と同時に読み込むテキストファイル",
        "STARTREADTXT=",
        ";",
        ";再読込自動(1=ON) 更新確認後",
        "RELOADAUTO=0",
        ";",
        ";再読込確認時間(ミリ秒) (初期値 2000 , 0は作動しません) ",
        "RELOADTIM=2000",
        ";",
        ";検索結果のフォントサイズ (初期値 9)",
        "L1FONTSIZE=9",
    };
    return lines;
}

}  // namespace narrowby::settings
