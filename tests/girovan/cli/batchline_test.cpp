// The results line of one structure of a batch, from what its run left: the results object, or
// the one message that says why there are none.
#include "girovan/cli/batch.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

using girovan::cli::BatchLine;
using nlohmann::json;

TEST(BatchLine, HoldsTheResultsOfARunOrTheMessageItEndedWith) {
    struct Case {
        int status;
        std::string out, err;
        std::string expected;  // JSON
    };
    const std::string results = "{\n  \"NX\": 1.5443000000000001,\n  \"atoms\": 9\n}\n";
    const std::vector<Case> cases = {
        {0, results, "", R"({"input": "q.cif", "results": {"NX": 1.5443, "atoms": 9}})"},
        // Notices before the message are left out; so are the blank lines after it.
        {1, "", "CIF: a notice\nq.cif: the CIF could not be imported\n\n",
         R"({"input": "q.cif", "error": "q.cif: the CIF could not be imported"})"},
        {2, "", "girovan-cli: --lambda: \"x\" is not a number\n",
         R"({"input": "q.cif", "error": "girovan-cli: --lambda: \"x\" is not a number"})"},
        // A run that said nothing: killed (status 128 + the signal), or ended otherwise.
        {128 + 9, "", "", R"({"input": "q.cif", "error": "the calculation was killed by signal 9"})"},
        {3, "", "", R"({"input": "q.cif", "error": "the calculation ended with exit status 3"})"},
        // A success whose output is cut short is no result.
        {0, results.substr(0, 20), "", R"({"input": "q.cif", "error": "the results of the run could not be read"})"},
    };
    for (const Case& c : cases) {
        const std::string line = BatchLine("q.cif", c.status, c.out, c.err);
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        EXPECT_EQ(json::parse(line), json::parse(c.expected)) << c.status << ": " << line;
    }
}

}  // namespace
