// The published folder's names and files from outside input: which addresses may name
// a user's folder, how JSON escapes directory values, and how a web form holds its
// pictures.
#include "main/publish_folder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

TEST(UserFolderName, TakesAnAddressInLowerCaseAndRefusesWhatCouldLeaveTheFolder) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"Jo.Doe@Corp.Example", "jo.doe@corp.example"},
      {"ZO\xC3\x8B@corp.example", "zo\xC3\xAB@corp.example"},        // Ë
      {"\xC5\x81UKASZ@corp.example", "\xC5\x82ukasz@corp.example"},  // Ł (odd capital of Latin Extended-A)
      {"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD@corp.example",
       "\xD0\xB8\xD0\xB2\xD0\xB0\xD0\xBD@corp.example"},  // Иван
      {"jo+sales@corp.example", "jo+sales@corp.example"},
      {"../jo@corp.example", std::nullopt},
      {"jo/../x@corp.example", std::nullopt},
      {"jo\\x@corp.example", std::nullopt},
      {"c:jo@corp.example", std::nullopt},
      {"jo@corp.example.", std::nullopt},
      {".pennrove-ready@corp.example", std::nullopt},
      {"jo@corp.example ", std::nullopt},
      {"jo\n@corp.example", std::nullopt},
      {"jo*@corp.example", std::nullopt},
      {"nobody", std::nullopt},
      {"@corp.example", std::nullopt},
      {"jo@", std::nullopt},
      {"a@b@corp.example", std::nullopt},
      {"CON.x@corp.example", std::nullopt},
      {"lpt1.x@corp.example", std::nullopt},
      {"lpt1@corp.example", "lpt1@corp.example"},  // the device name is the part before a dot
      {"console@corp.example", "console@corp.example"},
      {"jo\xFF@corp.example", std::nullopt},  // no UTF-8
      {std::string(250, 'j') + "@corp.example", std::nullopt},
  };
  for (const auto& [address, folder] : cases) EXPECT_EQ(UserFolderName(address), folder) << address;
}

TEST(JsonString, EscapesWhatCouldEndTheStringOrTheScriptAroundIt) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Zo\xC3\xAB", "\"Zo\xC3\xAB\""},
      {"say \"hi\" \\ bye", "\"say \\\"hi\\\" \\\\ bye\""},
      {"</script><b>&", "\"\\u003c/script\\u003e\\u003cb\\u003e\\u0026\""},
      {std::string("a\nb\tc\x01", 6), "\"a\\u000ab\\u0009c\\u0001\""},
  };
  for (const auto& [text, json] : cases) EXPECT_EQ(JsonString(text), json) << text;
}

TEST(PercentEncoded, EncodesAsTheAddInAsksForAFolder) {
  EXPECT_EQ(PercentEncoded("zo\xC3\xAB+x@corp.example"), "zo%C3%AB%2Bx%40corp.example");
}

TEST(RelativePicturePath, StaysInsideThePagesFolder) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"acme_files/image001.png", "acme_files/image001.png"},
      {"acme%20x_files/photo.jpg?v=1#top", "acme x_files/photo.jpg"},
      {"../secret.png", std::nullopt},
      {"acme_files/../../x.png", std::nullopt},
      {"acme_files//x.png", std::nullopt},
      {"acme_files%2F..%2Fx.png", std::nullopt},
      {"x%2", std::nullopt},
  };
  for (const auto& [url, path] : cases) EXPECT_EQ(RelativePicturePath(url, '/'), path) << url;
}

TEST(WebForm, HoldsItsPicturesAndDeclaresUtf8) {
  const std::string page =
      "<html><head><meta http-equiv=Content-Type content=\"text/html; charset=windows-1252\"></head>"
      "<body><img src=\"acme_files/a.png\"><img "
      "src='https://cdn.example/b.png'><p>src=\"acme_files/a.png\"</p>"
      "</body></html>";
  const std::string form = WebForm(
      page, [](std::string_view url) { return PictureDataUri(std::string(url), std::string("\x89PNG", 4)); });
  EXPECT_EQ(form,
            "<html><head><meta http-equiv=Content-Type content=\"text/html; charset=utf-8\"></head>"
            "<body><img src=\"data:image/png;base64,iVBORw==\"><img src='https://cdn.example/b.png'>"
            "<p>src=\"acme_files/a.png\"</p></body></html>");
}

TEST(SignaturesJson, NamesEachWebFormAndTheDefaults) {
  EXPECT_EQ(SignaturesJson({"jo@corp.example", {"sales", "acme"}, "sales", ""}),
            "{\"address\": \"jo@corp.example\", \"signatures\": [{\"name\": \"sales\", \"web\": "
            "\"sales.web.htm\"}, {\"name\": \"acme\", \"web\": \"acme.web.htm\"}], \"defaults\": {\"new\": "
            "\"sales\", \"reply\": null}}\n");
}

}  // namespace
