// An XMP packet holding a rating text as it stands, for tests that store
// ratings past exiftool's own check of a value (-XMP:Rating= would refuse
// text): written into an image with exiftool "-xmp<=<packet file>", as a
// broken or hostile program could leave it.
#pragma once

#include <string>

namespace testsupport {

// A packet whose Rating, in the namespace `uri` under the prefix `prefix`,
// holds `value` as XML: character references such as "&#0;" or "&#10;" are
// decoded by the reader.
inline std::string xmp_packet_with_rating(const std::string& prefix, const std::string& uri,
                                          const std::string& value) {
  const std::string tag = prefix + ":Rating";
  return "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n<x:xmpmeta xmlns:x='adobe:ns:meta/'>"
         "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
         "xmlns:" + prefix + "='" + uri + "'><" + tag + ">" +
         value + "</" + tag + "></rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end='w'?>";
}

// `value` goes between <xmp:Rating> and </xmp:Rating>.
inline std::string xmp_rating_packet(const std::string& value) {
  return xmp_packet_with_rating("xmp", "http://ns.adobe.com/xap/1.0/", value);
}

}  // namespace testsupport
