// The results file of a batch: JSON lines, one a structure, {"input": NAME, ...}.
//
//  - Opening it reads what an earlier batch left: the names of its lines are the structures
//    done. A last line without its line end (a batch killed while writing) is dropped: the
//    file is rewritten without it, through a temporary file. A line that is no JSON object with
//    an "input" is kept and counts for nothing.
//  - Each line is appended in one write with its line end, so a line is in the file whole or
//    not at all, and reaches the file as soon as its structure ends.
//  - One batch at a time: the file is locked while it is open, and a second batch on it is
//    refused.
#ifndef GIROVAN_CLI_BATCHRESULTS_H
#define GIROVAN_CLI_BATCHRESULTS_H

#include <set>
#include <stdexcept>
#include <string>

namespace girovan::cli {

// A results file that cannot be read or written, with the reason.
class BatchResultsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class BatchResults {
public:
    // Creates the file when it does not exist. Throws BatchResultsError.
    explicit BatchResults(const std::string& path);
    ~BatchResults();
    BatchResults(const BatchResults&) = delete;
    BatchResults& operator=(const BatchResults&) = delete;

    // The names of the structures whose lines the file holds.
    const std::set<std::string>& Done() const { return m_done; }
    // A torn last line was dropped on opening.
    bool DroppedTornLine() const { return m_droppedTorn; }

    // Appends `line` (one JSON object, no line end) with its line end. Throws BatchResultsError.
    void Append(const std::string& line);

private:
    std::string m_path;
    int m_fd = -1;
    std::set<std::string> m_done;
    bool m_droppedTorn = false;
};

}  // namespace girovan::cli

#endif
