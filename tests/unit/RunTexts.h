#pragma once

#include <string>
#include <vector>

#include "fakes/FakeViews.h"

namespace velloran::fakes {

// The line the listing writes into otherErrorsBox for a failure.
inline std::string listingLine(int code, const std::string& folder, const std::string& name)
{
    return std::to_string(code) + " ファイルリスト作成中に、フォルダ " + folder + " " + name +
           " の次のファイルの取得エラーが発生しました。"
           "リードチェックできないファイルが存在するかもしれません\r\n";
}

// The texts of column `column` of every row.
inline std::vector<std::string> columnTexts(const FakeListView& view, int column)
{
    std::vector<std::string> out;
    for (int row = 1; row <= view.rowCount(); ++row)
        out.push_back(view.cell(row, column));
    return out;
}

// The texts of the messages shown, in order.
inline std::vector<std::string> messageTexts(const FakeMessageBox& messages)
{
    std::vector<std::string> out;
    for (const auto& shown : messages.shown)
        out.push_back(shown.first);
    return out;
}

}  // namespace velloran::fakes
