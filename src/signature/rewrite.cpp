#include "signature/rewrite.h"

namespace signature {

void RewriteFile(const std::string& path, LineBuffer& buffer, const LineExpander& expand) {
  buffer.Clear();
  buffer.LoadFromFile(path);
  const std::size_t count = buffer.Count();
  for (std::size_t i = 0; i < count; ++i) buffer.Store(i, expand(buffer.Get(i)));
  buffer.SaveToFile(path);
}

}  // namespace signature
