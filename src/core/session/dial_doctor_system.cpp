// The doctor's probes on this system: NetworkManager over the system bus, the plugin, programs
// and kernel modules from their files, and the service's version marker page.

#include "core/catalog/catalogue_refresh.h"
#include "core/platform/ras.h"
#include "core/service/endpoints.h"
#include "core/session/dial_doctor.h"

namespace ombrix::session {

// Every probe is set, so Diagnose skips none for being unset. The system is asked only when a
// probe is called; just the service's address is worked out here.
DoctorProbes SystemDoctorProbes()
{
    DoctorProbes probes;
    probes.networkManager = [] { return platform::RasNetworkManagerVersion(); };
    probes.plugin = [] { return platform::FindL2tpPlugin(); };
    probes.program = [](const std::vector<std::string>& names) {
        return platform::FindSystemProgram(names);
    };
    probes.kernelModule = [](std::string_view module) {
        return platform::KernelModuleState(module);
    };
    // The first call fetches all permissions and keeps them in the lambda, so asking for two
    // actions costs one query. Later changes are seen only through newly made probes.
    probes.permission = [answers = std::optional<std::map<std::string, std::string>>()](
                            std::string_view action) mutable {
        if (!answers) answers = platform::RasPermissions();
        const auto it = answers->find(std::string(action));
        // An action without an entry, or with an unrecognised word, becomes Unknown, which leads
        // to a warning and not a block.
        if (it == answers->end()) return Permission::Unknown;
        if (it->second == "yes") return Permission::Yes;
        if (it->second == "auth") return Permission::Auth;
        if (it->second == "no") return Permission::No;
        return Permission::Unknown;
    };
    probes.pluginOptions = [](std::string_view uuid) {
        return platform::PluginOptionsRefuseCompression(uuid);
    };
    probes.service = [] { return catalog::FetchVersionMarker().answered; };
    probes.serviceName = service::VersionMarkerUrl();
    return probes;
}

}  // namespace ombrix::session
