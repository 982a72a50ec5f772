// SPDX-License-Identifier: GPL-3.0-or-later
// Markup the XML parser would hold whole is refused as it streams in;
// text and CDATA of any length pass, however the stream is cut.
#include <string>

#include <gtest/gtest.h>

#include "site_register/site_import.h"
#include "site_register/xml_markup_guard.h"

using namespace karvel;

namespace {

constexpr std::size_t Bound = 64;

// Whether the guard refuses `xml` fed in pieces of `piece` bytes, and at
// which line.
std::optional<std::size_t> refusedLine(const std::string& xml, std::size_t piece)
{
    XmlMarkupGuard guard(Bound);
    try {
        for (std::size_t at = 0; at < xml.size(); at += piece)
            guard.scan(std::string_view(xml).substr(at, piece));
    } catch (const ImportError& error) {
        EXPECT_EQ(error.problem(), ImportError::Problem::OutsizedXml);
        return error.line();
    }
    return std::nullopt;
}

TEST(XmlMarkupGuardTest, RefusesLongMarkupAndLetsLongTextPassHoweverTheStreamIsCut)
{
    const std::string filler(2 * Bound, 'x');
    const struct {
        const char* what;
        std::string xml;
        std::optional<std::size_t> line; // of the refusal; none: accepted
    } cases[] = {
        {"long text", "<a>" + filler + "</a>", std::nullopt},
        {"a long CDATA section holding what looks like markup",
         "<a><![CDATA[<b c='" + filler + "'> ]] ]> ]]]]></a>" + "<d/>", std::nullopt},
        {"short markup with a '>' inside its quotes, then long text", "<a b='>' c=\">\">" + filler + "</a>",
         std::nullopt},
        {"a comment that ends, then long text", "<!-- > -- -> -->\n" + filler, std::nullopt},
        {"an instruction that ends, then long text", "<?xml version='1.0'?>\n<a>" + filler + "</a>", std::nullopt},
        {"a long attribute", "<a>\n<b c='" + filler + "'/>", 2},
        {"a long attribute holding '>'", "<a\nb=\"" + std::string(Bound, '>') + "\"/>", 2},
        {"a long comment", "\n\n<!--" + filler + "-->", 3},
        {"a long comment that looks like a section", "<!--<![CDATA[" + filler + "]]>-->", 1},
        {"a long instruction", "<?pi " + filler + "?>", 1},
        {"a long declaration", "<!DOCTYPE a [" + filler + "]>", 1},
        {"a long element name", "<" + filler + "/>", 1},
        {"markup beyond the bound after a CDATA section", "<a><![CDATA[x]]><b c='" + filler + "'/></a>", 1},
    };
    for (const auto& c : cases)
        for (const std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(7), c.xml.size()})
            EXPECT_EQ(refusedLine(c.xml, piece), c.line) << c.what << ", in pieces of " << piece;
}

} // namespace
