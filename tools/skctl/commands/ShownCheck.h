#pragma once
// A conformance check as the check commands show it.
#include "SampleDoubles.h"
#include "Session.h"
#include "conformance/Conformance.h"

#include <string>

namespace skctl {

// Shows a check to people as it runs: its subject at once, each clause's line as the clause ends,
// and on stderr what a wait of more than a second is for. The answer then adds only the summary.
class ShownCheck : public CheckListener {
public:
    // `subject` is UTF-8; the checks' own texts (clause lines, waits) are ANSI.
    ShownCheck(const SessionOptions& options, const std::string& command, const std::string& subject);
    bool showsClauses() const { return m_clauses; }
    // Shows, after the subject, what the environment tells the sample double (a value it does not
    // know as a warning, with its `consequence`), and puts it in `fields` as "environment".
    void Told(const DoubleInstructions& told, const std::string& consequence, JsonObject& fields) const;
    void ClauseEnded(const Clause& clause) override;
    void StillWaiting(const std::string& what) override;

private:
    bool m_clauses;
    bool m_notices;
    std::string m_command;
};

// The check's verdicts as the answer's text, fields and error; the text leaves out what `shown`
// has already shown.
void PutReport(const CheckReport& report, const std::string& subject, const ShownCheck& shown, Answer& a);

}  // namespace skctl
