#include <gtest/gtest.h>

#include "support/http/multipart_form.hpp"

namespace tolvarium {
namespace {

TEST(MimeTypeCheck, AcceptsHeaderFormsOnly) {
    for (const char* good : {"image/png", "image/svg+xml", "image/jpeg; q=1", "image/png;charset=\"a b\""}) {
        EXPECT_TRUE(check_mime_type(good)) << good;
    }
    for (const char* bad : {"image/", "/png", "image", "image/png\r\nX-Otra: 1", "image/p ng", "image/png; q", "image/png; q=\"a"}) {
        EXPECT_FALSE(check_mime_type(bad)) << bad;
    }
}

TEST(MultipartFormTest, PartsKeepTheirBoundsWhateverTheirNamesAndContent) {
    MultipartForm form;
    form.add_text("source", "avatar");
    const std::string content = "--" + form.content_type().substr(form.content_type().find('=') + 1);
    form.add_file("media", "x\"\r\n.png", "image/png", {reinterpret_cast<const std::uint8_t*>(content.data()), content.size()});
    const std::string boundary = form.content_type().substr(form.content_type().find('=') + 1);
    const std::string body = form.body();
    EXPECT_EQ(body.find(boundary), 2u);
    EXPECT_EQ(content.find(boundary), std::string::npos) << "a boundary found in the content was replaced";
    EXPECT_NE(body.find("name=\"media\"; filename=\"x%22%0D%0A.png\"\r\nContent-Type: image/png\r\n\r\n" + content + "\r\n"),
              std::string::npos);
    EXPECT_TRUE(body.ends_with("--" + boundary + "--\r\n"));
}

}  // namespace
}  // namespace tolvarium
