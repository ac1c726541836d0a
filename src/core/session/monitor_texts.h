#pragma once
// The connected line's figures as the main window's chart and the tray's tooltip show them:
// whole milliseconds and whole per cent, "—" where there is no figure.

#include "core/net/round_trip_series.h"

#include <optional>
#include <string>

namespace ombrix::session {

// The loss of the figures in whole per cent.
int RoundedLossPercent(const net::SeriesFigures& figures);

// The round trip the tooltip names: the newest request's when it was answered, otherwise the
// mean of the answered ones; none when nothing was answered.
std::optional<int> TrayRoundTrip(const net::SeriesFigures& figures);

// "已连接服务器 · 32 ms · 丢包 0%" ("— ms" without a round trip); before the first sample the
// plain tooltip, common::kTrayToolTip.
std::string TrayFiguresText(const net::SeriesFigures& figures);

// The chart's figures: "当前 32 ms" ("当前 —" when the newest request was lost), "平均 30 ms"
// ("平均 —" when nothing was answered), "丢包 0%" ("丢包 —" without samples).
std::string CurrentRoundTripText(const net::SeriesFigures& figures);
std::string MeanRoundTripText(const net::SeriesFigures& figures);
std::string MonitorLossText(const net::SeriesFigures& figures);

}  // namespace ombrix::session
