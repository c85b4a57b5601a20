// The radiation options of the diffraction commands: --target SYMBOL (X-rays from a target
// element, its K-alpha1 as the wavelength), --wavelength L (X-rays of a free wavelength, in
// Angstrom) and --neutron L (neutrons of wavelength L). One of them at most; without any the
// library's saved default radiation is used.
#ifndef KERBOS_CLI_RADIATIONOPTIONS_H
#define KERBOS_CLI_RADIATIONOPTIONS_H

#include <string>

#include <nlohmann/json.hpp>

class CRadiation;

namespace kerbos::cli {

class CommandOptions;

struct RadiationChoice {
    std::string option;  // "--target", "--wavelength", "--neutron"; empty: the saved default
    std::string target;
    double wavelength = 0.0;
};

void AddRadiationOptions(CommandOptions& options, RadiationChoice& choice);

// Sets `radiation` as chosen. False with `error` set when the choice cannot be taken: an
// unknown target, a wavelength that is not positive.
bool ApplyRadiation(const RadiationChoice& choice, CRadiation& radiation, std::string& error);

// {"xray": true, "wavelength": 1.54056, "target": "Cu"}; target null without a valid target.
nlohmann::ordered_json RadiationJson(const CRadiation& radiation);

// "Cu K-alpha1 X-rays, 1.54056 A", "X-rays, 1.2 A", "neutrons, 1.5 A".
std::string RadiationText(const CRadiation& radiation);

}  // namespace kerbos::cli

#endif
