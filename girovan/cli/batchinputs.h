// The structures of a batch: the CIFs and projects of a folder, or the files of a list.
//
//  - A folder: its regular files (links followed) named *.cif or *.gyr, upper or lower case,
//    in the order of their names; subfolders and other files are left out. Each is named by its
//    file name.
//  - A list: a text file naming one input a line; blank lines and lines that begin with '#'
//    are skipped, spaces around a name dropped. A relative path is taken from the list's folder.
//    Each is named as the list writes it; a name listed twice is calculated once.
#ifndef GIROVAN_CLI_BATCHINPUTS_H
#define GIROVAN_CLI_BATCHINPUTS_H

#include <stdexcept>
#include <string>
#include <vector>

namespace girovan::cli {

struct BatchInput {
    std::string name;  // in the results file
    std::string path;  // to read
};

// A folder or list that cannot be read, with the reason.
class BatchInputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws BatchInputError.
std::vector<BatchInput> ListBatchInputs(const std::string& source);

}  // namespace girovan::cli

#endif
