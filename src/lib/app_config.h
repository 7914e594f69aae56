// The application's compiled-in configuration: there is no configuration file and no option.
#pragma once

namespace lf::app_config {

inline constexpr const char* PRODUCT_NAME = "Lumaframe";
inline constexpr const char* VERSION = "1.0.0";
inline constexpr const char* IDENTIFIER = "app.lumaframe.desktop";
inline constexpr const char* DESCRIPTION = "Lumaframe desktop app";

inline constexpr const char* MAIN_WINDOW_LABEL = "main";
inline constexpr const char* MAIN_WINDOW_TITLE = "Lumaframe \u2014 Paste a URL, get a video";
inline constexpr int WINDOW_WIDTH = 1200;
inline constexpr int WINDOW_HEIGHT = 800;
inline constexpr int WINDOW_MIN_WIDTH = 900;
inline constexpr int WINDOW_MIN_HEIGHT = 600;

// The page is served under our own scheme; the window opens on its index.
inline constexpr const char* ASSET_SCHEME = "lumaframe";
inline constexpr const char* START_URL = "lumaframe://app/index.html";

// The maker's script service, unless LUMAFRAME_SERVICE_URL names another.
inline constexpr const char* DEFAULT_SERVICE_URL = "https://api.lumaframe.app";

}  // namespace lf::app_config
