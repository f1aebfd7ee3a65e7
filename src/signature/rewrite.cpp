#include "signature/rewrite.h"

#include <stdexcept>

void RewriteSignatureFiles(const std::string&, const std::string&, LineBuffer&, const LineExpander&,
                           std::ostream&) {
  throw std::runtime_error("signature file rewriting is not built yet");
}
