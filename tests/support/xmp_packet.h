// An XMP packet holding a rating text as it stands, for tests that store
// ratings past exiftool's own check of a value (-XMP:Rating= would refuse
// text): written into an image with exiftool "-xmp<=<packet file>", as a
// broken or hostile program could leave it.
#pragma once

#include <string>

namespace testsupport {

// `value` goes between <xmp:Rating> and </xmp:Rating> as XML: character
// references such as "&#0;" or "&#10;" are decoded by the reader.
inline std::string xmp_rating_packet(const std::string& value) {
  return "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n<x:xmpmeta xmlns:x='adobe:ns:meta/'>"
         "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description rdf:about='' "
         "xmlns:xmp='http://ns.adobe.com/xap/1.0/'><xmp:Rating>" +
         value + "</xmp:Rating></rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end='w'?>";
}

}  // namespace testsupport
