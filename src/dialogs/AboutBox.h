#pragma once

#include <string_view>

namespace velloran {

// The about box's fixed texts; the box has no logic beyond closing.
struct AboutBox {
    static constexpr std::string_view Caption = "ﾊﾞｰｼﾞｮﾝ情報";
    static constexpr std::string_view Title = "Velloran v1.04";
    static constexpr std::string_view Notice = "© 2026 Velloran の開発者たち";
    static constexpr std::string_view Address = "https://velloran.invalid/";
};

}  // namespace velloran
