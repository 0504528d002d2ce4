"""Checks a PDF against the rules of an archival PDF (PDF/A-2 level B) that
VORALIX's output can break, one line per file and rule, "FILE<tab>RULE<tab>ok" or
"FILE<tab>RULE<tab>what is wrong". Usage: pdfa_rules.py FILE.pdf... Reads
the files with pikepdf; exits 2 when one cannot be read at all."""
import re
import sys
import xml.etree.ElementTree as ET

import pikepdf

NS = {
    "x": "adobe:ns:meta/",
    "rdf": "http://www.w3.org/1999/02/22-rdf-syntax-ns#",
    "dc": "http://purl.org/dc/elements/1.1/",
    "xmp": "http://ns.adobe.com/xap/1.0/",
    "pdf": "http://ns.adobe.com/pdf/1.3/",
    "pdfaid": "http://www.aiim.org/pdfa/ns/id/",
}
RDF_LI = "{%s}li" % NS["rdf"]


def name(obj):
    return str(obj) if isinstance(obj, pikepdf.Name) else None


def streams(pdf):
    for obj in pdf.objects:
        if isinstance(obj, pikepdf.Stream):
            yield obj


def dictionaries(pdf):
    """Every dictionary of the file, direct ones inside others included."""
    seen = set()
    todo = list(pdf.objects) + [pdf.trailer]
    while todo:
        obj = todo.pop()
        if isinstance(obj, (pikepdf.Dictionary, pikepdf.Stream)):
            if obj.is_indirect:
                key = obj.objgen
                if key in seen:
                    continue
                seen.add(key)
            yield obj
            todo.extend(v for k, v in obj.items() if k != "/Parent")
        elif isinstance(obj, pikepdf.Array):
            todo.extend(obj)


def check_header(raw, pdf):
    m = re.match(rb"%PDF-1\.([0-7])(\r\n|\r|\n)%([\x80-\xff]{4})", raw)
    if not m:
        return "the header is not %%PDF-1.n and an end of line, then %% and four bytes above 127: %r" % raw[:20]
    return None


def check_version(raw, pdf):
    v = pdf.pdf_version
    if not re.fullmatch(r"1\.[0-7]", v):
        return "version %s is not one of 1.0 to 1.7" % v
    if "/Version" in pdf.Root and not re.fullmatch(r"/1\.[0-7]", str(pdf.Root.Version)):
        return "the catalog declares version %s" % pdf.Root.Version
    return None


def check_identifier(raw, pdf):
    ident = pdf.trailer.get("/ID")
    if not isinstance(ident, pikepdf.Array) or len(ident) != 2:
        return "the trailer has no /ID of two strings"
    return None


def check_encryption(raw, pdf):
    if "/Encrypt" in pdf.trailer or pdf.is_encrypted:
        return "the file is encrypted"
    return None


def xmp_text(description, tag):
    """The text of a simple property or of the first rdf:li of an array."""
    prefix, local = tag.split(":")
    for d in description:
        el = d.find("%s:%s" % (prefix, local), NS)
        if el is None:
            attr = d.get("{%s}%s" % (NS[prefix], local))
            if attr is not None:
                return attr
            continue
        li = el.find(".//" + RDF_LI)
        items = el.findall(".//" + RDF_LI)
        if li is not None:
            return items
        return el.text or ""
    return None


def pdf_date(text):
    """A PDF date as (digits, zone) for comparing it with an XMP date."""
    m = re.fullmatch(r"D:(\d{4})(\d{2})?(\d{2})?(\d{2})?(\d{2})?(\d{2})?(Z|[+-]\d{2}'?\d{2}'?)?", text)
    if not m:
        return None
    digits = "".join(g or "00" for g in m.groups()[:6])
    return digits, (m.group(7) or "").replace("'", "").replace("+0000", "Z")


def xmp_date(text):
    m = re.fullmatch(r"(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2}))?(Z|[+-]\d{2}:\d{2})?", text)
    if not m:
        return None
    digits = "".join(g or "00" for g in m.groups()[:6])
    return digits, (m.group(7) or "").replace(":", "").replace("+0000", "Z")


def check_metadata(raw, pdf):
    meta = pdf.Root.get("/Metadata")
    if not isinstance(meta, pikepdf.Stream):
        return "the catalog has no XMP metadata stream"
    if "/Filter" in meta:
        return "the metadata stream is compressed"
    data = meta.read_bytes()
    header = re.match(rb"<\?xpacket begin=\"(\xef\xbb\xbf)?\" id=\"W5M0MpCehiHzreSzNTczkc9d\"\?>", data)
    if not header:
        return "the XMP packet header is not the standard one"
    if re.search(rb"<\?xpacket[^>]*(bytes|encoding)=", data):
        return "the packet header has a bytes or encoding attribute"
    try:
        root = ET.fromstring(data)
    except ET.ParseError as e:
        return "the XMP packet is not well-formed XML: %s" % e
    desc = root.findall(".//rdf:Description", NS)
    part, conformance = xmp_text(desc, "pdfaid:part"), xmp_text(desc, "pdfaid:conformance")
    if part != "2" or conformance != "B":
        return "pdfaid:part is %r and pdfaid:conformance %r, not 2 and B" % (part, conformance)
    info = pdf.trailer.get("/Info") or pikepdf.Dictionary()
    problems = []
    for key, tag in (("/Title", "dc:title"), ("/Author", "dc:creator"), ("/Subject", "dc:description"),
                     ("/Keywords", "pdf:Keywords"), ("/Producer", "pdf:Producer"), ("/Creator", "xmp:CreatorTool")):
        value = xmp_text(desc, tag)
        if isinstance(value, list):
            if tag == "dc:creator" and len(value) != 1:
                problems.append("%s holds %d entries" % (tag, len(value)))
            value = value[0].text or "" if value else ""
        have = str(info[key]) if key in info else None
        if have != value:
            problems.append("%s is %r in the information dictionary and %r in XMP" % (key[1:], have, value))
    for key, tag in (("/CreationDate", "xmp:CreateDate"), ("/ModDate", "xmp:ModifyDate")):
        have = str(info[key]) if key in info else None
        value = xmp_text(desc, tag)
        if (have is None) != (value is None) or (have is not None and pdf_date(have) != xmp_date(value)):
            problems.append("%s is %r in the information dictionary and %r in XMP" % (key[1:], have, value))
    return "; ".join(problems) or None


def icc_header(stream):
    data = stream.read_bytes()
    if len(data) < 128 or data[36:40] != b"acsp":
        return None
    return {"size": len(data), "class": data[12:16], "space": data[16:20], "major": data[8]}


COMPONENTS = {b"GRAY": 1, b"RGB ": 3, b"CMYK": 4, b"Lab ": 3}


def output_intent_family(pdf):
    intents = pdf.Root.get("/OutputIntents")
    if not isinstance(intents, pikepdf.Array):
        return None, "the catalog has no output intents"
    pdfa = [i for i in intents if name(i.get("/S")) == "/GTS_PDFA1"]
    if len(pdfa) != 1:
        return None, "%d output intents of subtype GTS_PDFA1, not one" % len(pdfa)
    intent = pdfa[0]
    if "/OutputConditionIdentifier" not in intent:
        return None, "the output intent has no OutputConditionIdentifier"
    profile = intent.get("/DestOutputProfile")
    if not isinstance(profile, pikepdf.Stream):
        return None, "the output intent embeds no profile"
    head = icc_header(profile)
    if head is None:
        return None, "the output intent's profile is not an ICC profile"
    if head["class"] not in (b"prtr", b"mntr"):
        return None, "the output intent's profile is of class %r, not an output or monitor profile" % head["class"]
    if head["major"] > 4:
        return None, "the output intent's profile has version %d" % head["major"]
    if head["space"] not in (b"RGB ", b"CMYK", b"GRAY"):
        return None, "the output intent's profile is of colour space %r" % head["space"]
    if int(profile.get("/N", 0)) != COMPONENTS[head["space"]]:
        return None, "the output intent's profile declares /N %s for %r" % (profile.get("/N"), head["space"])
    return head["space"], None


def check_output_intent(raw, pdf):
    return output_intent_family(pdf)[1]


def colour_spaces(pdf):
    """Every colour space an image or a resource dictionary names."""
    for d in dictionaries(pdf):
        if name(d.get("/Subtype")) == "/Image" and "/ColorSpace" in d:
            yield d.ColorSpace
        resources = d.get("/ColorSpace") if name(d.get("/Type")) == "/Page" else None
        if isinstance(resources, pikepdf.Dictionary):
            for v in resources.values():
                yield v


def device_families(cs, found):
    if isinstance(cs, pikepdf.Name):
        found.add(str(cs))
    elif isinstance(cs, pikepdf.Array) and len(cs) > 0:
        kind = str(cs[0])
        if kind == "/Indexed":
            device_families(cs[1], found)
        elif kind == "/ICCBased":
            head = icc_header(cs[1])
            n = int(cs[1].get("/N", 0))
            if head is None or COMPONENTS.get(head["space"]) != n:
                found.add("bad ICC profile")


def check_device_colour(raw, pdf):
    family, problem = output_intent_family(pdf)
    if problem:
        return "no output intent to take device colours: " + problem
    found = set()
    for cs in colour_spaces(pdf):
        device_families(cs, found)
    problems = []
    if "/DeviceRGB" in found and family != b"RGB ":
        problems.append("DeviceRGB under an output intent of %r" % family)
    if "/DeviceCMYK" in found and family != b"CMYK":
        problems.append("DeviceCMYK under an output intent of %r" % family)
    if "bad ICC profile" in found:
        problems.append("an ICC-based colour space whose profile does not match its /N")
    return "; ".join(problems) or None


def check_fonts(raw, pdf):
    problems = []
    for d in dictionaries(pdf):
        if name(d.get("/Type")) != "/FontDescriptor":
            continue
        if not any(k in d for k in ("/FontFile", "/FontFile2", "/FontFile3")):
            problems.append("font %s is not embedded" % d.get("/FontName"))
    for d in dictionaries(pdf):
        if name(d.get("/Type")) == "/Font" and name(d.get("/Subtype")) in ("/Type1", "/TrueType", "/MMType1"):
            if "/FontDescriptor" not in d:
                problems.append("font %s has no descriptor, so it is not embedded" % d.get("/BaseFont"))
    return "; ".join(problems) or None


def check_transfer(raw, pdf):
    for d in dictionaries(pdf):
        if "/TR" in d:
            return "a graphics state has a transfer function (/TR)"
        if "/TR2" in d and name(d.get("/TR2")) != "/Default":
            return "a graphics state has a transfer function (/TR2)"
    return None


def check_interpolate(raw, pdf):
    for d in dictionaries(pdf):
        if bool(d.get("/Interpolate", False)) is True:
            return "an image asks for interpolation"
    return None


def filters(stream):
    f = stream.get("/Filter")
    if isinstance(f, pikepdf.Array):
        return [str(x) for x in f]
    return [str(f)] if f is not None else []


def check_lzw(raw, pdf):
    for s in streams(pdf):
        if "/LZWDecode" in filters(s):
            return "a stream is LZW-compressed"
    return None


def check_external(raw, pdf):
    for s in streams(pdf):
        for key in ("/F", "/FFilter", "/FDecodeParms"):
            if key in s.stream_dict:
                return "a stream refers to an external file (%s)" % key
    return None


RULES = [
    ("header", check_header),
    ("version", check_version),
    ("identifier", check_identifier),
    ("encryption", check_encryption),
    ("metadata", check_metadata),
    ("output-intent", check_output_intent),
    ("device-colour", check_device_colour),
    ("fonts", check_fonts),
    ("transfer-functions", check_transfer),
    ("interpolate", check_interpolate),
    ("lzw", check_lzw),
    ("external-streams", check_external),
]


def main():
    status = 0
    for path in sys.argv[1:]:
        raw = open(path, "rb").read()
        try:
            pdf = pikepdf.open(path)
        except Exception as e:  # pylint: disable=broad-except
            print("%s\topen\t%s" % (path, e))
            status = 2
            continue
        for rule, check in RULES:
            try:
                problem = check(raw, pdf)
            except Exception as e:  # pylint: disable=broad-except
                problem = "the check failed: %r" % e
            print("%s\t%s\t%s" % (path, rule, "ok" if problem is None else problem))
    return status


if __name__ == "__main__":
    sys.exit(main())
