// A code-signing certificate of our own and Debian's osslsigncode, as a packager's signing
// step: a test CA and a signer it issued are made in a folder when the tests start; no key
// is ever committed.
#pragma once
#include <string>

#include "tests/builder/foreign_readers.h"

namespace signing {

class TestSigner {
 public:
  // Makes ca.pem (the test CA, the only trust verify is given) and signer.pem / signer.key
  // (a code-signing certificate the CA issued) in `folder`. ok() tells whether it worked.
  explicit TestSigner(const std::string& folder);
  bool ok() const { return made_.status == 0; }
  const std::string& failure() const { return made_.output; }

  // osslsigncode sign: `in` signed to `out` (SHA-256 unless `options` say otherwise, no time
  // stamp: no network here). `options` go in front of the files ("-nest -h sha512").
  foreign::Result Sign(const std::string& in, const std::string& out, const std::string& options = "") const;
  // osslsigncode verify with the test CA as the only trust.
  foreign::Result Verify(const std::string& path) const;

 private:
  std::string folder_;
  foreign::Result made_;
};

// True when openssl and osslsigncode are installed.
bool ToolsInstalled();

}  // namespace signing
