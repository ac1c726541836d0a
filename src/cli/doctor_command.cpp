// doctor: whether a dial can work on this system, one finding a line with what to do about it;
// the exit code is 0 only when nothing blocks a dial.

#include "cli/commands.h"
#include "cli/output.h"

#include "core/common/terminal_text.h"
#include "core/session/dial_doctor.h"

#include <cstdio>

namespace ombrix::cli {
namespace {

const char* LevelWord(session::FindingLevel level)
{
    switch (level) {
        case session::FindingLevel::Ok:
            return "ok";
        case session::FindingLevel::Warning:
            return "warning";
        case session::FindingLevel::Blocking:
            break;
    }
    return "blocking";
}

const char* LevelMark(session::FindingLevel level)
{
    switch (level) {
        case session::FindingLevel::Ok:
            return "正常";
        case session::FindingLevel::Warning:
            return "注意";
        case session::FindingLevel::Blocking:
            break;
    }
    return "错误";
}

}  // namespace

int RunDoctorCommand(const Arguments& args)
{
    if (args.words.size() > 1) return UsageError("unexpected word " + args.words[1]);
    const std::vector<session::Finding> findings = session::Diagnose(session::SystemDoctorProbes());
    const bool canDial = session::DialCanWork(findings);
    if (args.Flag("json")) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const session::Finding& f : findings) {
            nlohmann::ordered_json item = {
                {"check", f.check}, {"level", LevelWord(f.level)}, {"text", f.text}};
            if (!f.fix.empty()) item["fix"] = f.fix;
            list.push_back(std::move(item));
        }
        PrintResult({{"ok", canDial}, {"findings", list}}, true);
    } else {
        for (const session::Finding& f : findings) {
            std::printf("[%s] %s\n", LevelMark(f.level), common::TerminalSafeText(f.text).c_str());
            if (!f.fix.empty()) std::printf("       %s\n", common::TerminalSafeText(f.fix).c_str());
        }
        std::printf("%s\n", canDial ? "可以连接。" : "目前无法连接，请先处理标为“错误”的项目。");
    }
    return canDial ? kExitOk : kExitFailed;
}

}  // namespace ombrix::cli
