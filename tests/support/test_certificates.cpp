/*
 * Makes a throw-away CA and a server certificate signed by it, by running openssl three times in
 * the object's temporary directory. Each step reads files that the step before it wrote. The first
 * failure stops the chain and is kept in error_, which ok() tests.
 */
#include "support/test_certificates.h"

#include <fstream>
#include <vector>

namespace zindlebot::testing {

TestCertificates::TestCertificates(const std::string& subjectAltName) {
  const std::string d = dir_.path();
  // The third step reads this file through -extfile, so the server certificate carries exactly the
  // names passed in.
  std::ofstream(d + "/server.ext") << "subjectAltName=" << subjectAltName << "\n";
  const std::vector<std::vector<std::string>> steps = {
      {"openssl",
       "req",
       "-x509",
       "-newkey",
       "ec",
       "-pkeyopt",
       "ec_paramgen_curve:prime256v1",
       "-nodes",
       "-keyout",
       d + "/ca.key",
       "-out",
       d + "/ca.pem",
       "-days",
       "2",
       "-subj",
       "/CN=zindlebot test CA",
       "-addext",
       "basicConstraints=critical,CA:TRUE",
       "-addext",
       "keyUsage=critical,keyCertSign"},
      {"openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
       "-keyout", d + "/server.key", "-out", d + "/server.csr", "-subj", "/CN=localhost"},
      {"openssl", "x509", "-req", "-in", d + "/server.csr", "-CA", d + "/ca.pem", "-CAkey",
       d + "/ca.key", "-CAcreateserial", "-out", d + "/server.pem", "-days", "2", "-extfile",
       d + "/server.ext"},
  };
  // The steps run in order because each one needs the previous step's output; the loop stops at
  // the first nonzero exit status.
  for (const auto& step : steps) {
    ProgramRun made = run(step);
    if (made.status != 0) {
      error_ = step[0] + " " + step[1] + " failed: " + made.err;
      return;
    }
  }
}

}  // namespace zindlebot::testing
