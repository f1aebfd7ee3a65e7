#include "signature/rewrite.h"

#include "signature/conditional_units.h"

namespace signature {

void RewriteFile(const std::string& path, LineBuffer& buffer, const LineExpander& expand) {
  const SignatureFormat format = FormatOfFile(path);
  const TrailingBlanks blanks =
      format == SignatureFormat::RichText ? TrailingBlanks::Keep : TrailingBlanks::Trim;
  buffer.Clear();
  buffer.LoadFromFile(path);
  RemoveEmptyConditionalUnits(buffer, format, [&](const std::string& name) {
    return expand(u"%" + std::u16string(name.begin(), name.end()) + u"%", format).empty();
  });
  const std::size_t count = buffer.Count();
  for (std::size_t i = 0; i < count; ++i) buffer.Store(i, expand(buffer.Take(i), format), blanks);
  buffer.SaveToFile(
      path, format == SignatureFormat::PlainText ? Unrepresentable::SaveAsUtf16 : Unrepresentable::Substitute,
      platform::Flush::ByCaller);
}

}  // namespace signature
