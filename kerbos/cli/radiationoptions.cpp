/*
 * Gives the diffraction commands a common way to choose a radiation and to describe it. The option
 * callbacks only record the choice while the command line is parsed; ApplyRadiation later checks
 * it and sets it on a CRadiation, which RadiationJson and RadiationText turn into output. The
 * recorded option name decides which of the other fields counts, so it is set together with them.
 */
#include "kerbos/cli/radiationoptions.h"

#include <cstdio>
#include <vector>

#include "kerbos/cli/commandline.h"
#include "kerbos/cli/commandoptions.h"
#include "kerbos/diffraction/radiation.h"

namespace kerbos::cli {
namespace {

// Two kinds of radiation at once have no meaning; a repeated option is one choice made again.
void Choose(RadiationChoice& choice, const char* option) {
    if (!choice.option.empty() && choice.option != option)
        throw UsageError("give only one of --target, --wavelength and --neutron");
    choice.option = option;
}

}  // namespace

void AddRadiationOptions(CommandOptions& options, RadiationChoice& choice) {
    options.AddValues("--target", 1, "SYMBOL", "X-rays from this target element (Cu, Mo, Ag, ...), its K-alpha1",
                      [&choice](const std::vector<std::string>& values) {
                          Choose(choice, "--target");
                          choice.target = values[0];
                      });
    options.AddValues("--wavelength", 1, "L", "X-rays of wavelength L (Angstrom), without K-alpha2",
                      [&choice](const std::vector<std::string>& values) {
                          // Choose comes first, so a conflict with another radiation option is
                          // reported before the number is looked at.
                          Choose(choice, "--wavelength");
                          choice.wavelength = NumberValue("--wavelength", values[0]);
                      });
    options.AddValues("--neutron", 1, "L", "neutrons of wavelength L (Angstrom)",
                      [&choice](const std::vector<std::string>& values) {
                          Choose(choice, "--neutron");
                          choice.wavelength = NumberValue("--neutron", values[0]);
                      });
}

bool ApplyRadiation(const RadiationChoice& choice, CRadiation& radiation, std::string& error) {
    if (choice.option == "--target") {
        if (!radiation.SetTarget(choice.target.c_str())) {
            error = "unknown target '" + choice.target + "'";
            return false;
        }
        // A characteristic line: X-rays, whatever the saved default was.
        radiation.SetXRay(1);
        // Switched on for a named target; a command that wants K-alpha1 alone must switch it off
        // after this call.
        radiation.SetKa2(1);
        return true;
    }
    if (choice.option == "--wavelength" || choice.option == "--neutron") {
        // Also refuses NaN, and returns before the radiation is touched.
        if (!(choice.wavelength > 0.0)) {
            error = choice.option + " must be a positive wavelength in Angstrom";
            return false;
        }
        radiation.SetLambda(choice.wavelength);
        radiation.SetXRay(choice.option == "--wavelength" ? 1 : 0);
        return true;
    }
    // No option was given: the radiation keeps what it held on entry, and that counts as success.
    return true;
}

nlohmann::ordered_json RadiationJson(const CRadiation& radiation) {
    nlohmann::ordered_json json;
    json["xray"] = radiation.IsXRay() != 0;
    json["wavelength"] = radiation.GetLambda();
    // Without a valid target the key stays in the object with the value null, so readers can rely
    // on finding it.
    json["target"] = radiation.IsValidTarget() ? nlohmann::ordered_json(radiation.GetTarget()) : nullptr;
    return json;
}

std::string RadiationText(const CRadiation& radiation) {
    char lambda[64];
    // %g keeps six significant digits: 1.540562 is shown as 1.54056.
    std::snprintf(lambda, sizeof lambda, "%g", radiation.GetLambda());
    if (!radiation.IsXRay()) return std::string("neutrons, ") + lambda + " A";
    if (!radiation.IsValidTarget()) return std::string("X-rays, ") + lambda + " A";
    // Only this form mentions K-alpha2, as in "Cu K-alpha1 X-rays, 1.54056 A, with K-alpha2".
    return radiation.GetTarget() + " K-alpha1 X-rays, " + lambda + " A" + (radiation.IsKa2() ? ", with K-alpha2" : "");
}

}  // namespace kerbos::cli
