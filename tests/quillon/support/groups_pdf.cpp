/*
 * Builds small PDFs with a chosen mix of page groups, and reads the groups and ICC colour spaces
 * of a PDF back into a report, with qpdf for the PDF structure and lcms2 for the profile. The
 * writer and the reader share no state: each call opens its own document, and the file on disk is
 * the only link between them. The profile maker and the soundness check stand apart and can be
 * called in any order.
 */
#include "groups_pdf.h"

#include <lcms2.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFJob.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace qlntest {

void writeGroupsPdf(const std::string& linuxPath, const CGroupsSpec& spec) {
    QPDF q;
    q.emptyPDF();
    QPDFPageDocumentHelper pages(q);
    for (int i = 0; i < spec.pages; ++i) {
        QPDFObjectHandle page =
            QPDFObjectHandle::parse("<< /Type /Page /MediaBox [0 0 200 200] /Resources << >> >>");
        std::string content = "0 0 1 rg 10 10 50 50 re f\n";
        if (i == 1)
            page.replaceKey("/Group", QPDFObjectHandle::parse("<< /S /Transparency /CS /DeviceRGB >>"));
        if (i >= 2)
            page.replaceKey("/Group", QPDFObjectHandle::parse("<< /S /Transparency /K true >>"));
        if (i == 0 && spec.softMaskImage) {
            std::string rgb, alpha;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) {
                    // With x and y up to 15 the largest colour sample is 15 * 16 = 240 and the
                    // largest alpha (15 + 15) * 8 = 240, so no value wraps in its byte.
                    rgb += char(x * 16);
                    rgb += char(y * 16);
                    rgb += char(128);
                    alpha += char((x + y) * 8);
                }
            // A 16 x 16 image of 8-bit samples in that colour space.
            auto image16 = [&q](const std::string& samples, const char* colourSpace) {
                QPDFObjectHandle image = q.newStream(samples);
                // The handle shares the stream's own dictionary, so the keys set through it land
                // in the image without being stored back.
                QPDFObjectHandle d = image.getDict();
                d.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
                d.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
                d.replaceKey("/Width", QPDFObjectHandle::newInteger(16));
                d.replaceKey("/Height", QPDFObjectHandle::newInteger(16));
                d.replaceKey("/ColorSpace", QPDFObjectHandle::newName(colourSpace));
                d.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
                return image;
            };
            QPDFObjectHandle image = image16(rgb, "/DeviceRGB");
            image.getDict().replaceKey("/SMask", image16(alpha, "/DeviceGray"));
            QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
            xobjects.replaceKey("/Im1", image);
            page.getKey("/Resources").replaceKey("/XObject", xobjects);
            // Scales the unit square to 100 x 100 points at (50, 50). The blue square ends at 60,
            // so the two overlap and the mask has something to blend with.
            content += "q 100 0 0 100 50 50 cm /Im1 Do Q\n";
        }
        page.replaceKey("/Contents", q.newStream(content));
        // A page has to be an indirect object to be referred to from the page tree; false appends
        // it at the end, which keeps the loop's page order.
        pages.addPage(q.makeIndirectObject(page), false);
    }
    QPDFWriter w(q, linuxPath.c_str());
    // Without object streams each object is written on its own at the top level of the file.
    w.setObjectStreamMode(qpdf_o_disable);
    w.write();
}

CGroupsReport readGroups(const std::string& linuxPath) {
    QPDF q;
    q.processFile(linuxPath.c_str());
    CGroupsReport report;
    for (QPDFPageObjectHelper page : QPDFPageDocumentHelper(q).getAllPages()) {
        QPDFObjectHandle dict = page.getObjectHandle();
        CPageGroup g;
        // An absent key comes back as a null object, which leaves both flags false.
        QPDFObjectHandle group = dict.getKey("/Group");
        g.present = group.isDictionary();
        g.indirect = group.isIndirect();
        if (g.present) {
            if (group.getKey("/S").isName())
                g.s = group.getKey("/S").getName();
            g.isolated = group.getKey("/I").isBool() && group.getKey("/I").getBoolValue();
            QPDFObjectHandle cs = group.getKey("/CS");
            if (cs.isName())
                g.csName = cs.getName();
            if (cs.isIndirect())
                g.csObject = cs.getObjectID();
        }
        report.pages.push_back(g);
    }
    // The list holds indirect objects only, so an ICC array written directly inside a group is not
    // counted.
    for (QPDFObjectHandle o : q.getAllObjects()) {
        ++report.objects;
        if (!o.isArray() || o.getArrayNItems() != 2 || !o.getArrayItem(0).isNameAndEquals("/ICCBased"))
            continue;
        // The old value is tested: 0 lets the first array through to the fields below, later ones
        // only raise the count.
        if (report.iccBasedArrays++ > 0)
            continue;
        QPDFObjectHandle stream = o.getArrayItem(1);
        if (!stream.isStream())
            continue;
        // Undoes the compression, so the bytes compare with a profile file however the stream was
        // stored.
        auto data = stream.getStreamData(qpdf_dl_all);
        report.iccBytes.assign(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        QPDFObjectHandle n = stream.getDict().getKey("/N");
        report.iccN = n.isInteger() ? int(n.getIntValue()) : 0;
        QPDFObjectHandle alternate = stream.getDict().getKey("/Alternate");
        if (alternate.isName())
            report.iccAlternate = alternate.getName();
    }
    return report;
}

void writeRgbProfile(const std::string& linuxPath, const wchar_t* description) {
    cmsHPROFILE profile = cmsCreate_sRGBProfile();
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetWide(text, "en", "US", description);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
    // The tag write took its own copy of the text, so it can be freed before the profile is saved.
    cmsMLUfree(text);
    cmsSaveProfileToFile(profile, linuxPath.c_str());
    cmsCloseProfile(profile);
}

int qpdfCheck(const std::string& linuxPath) {
    QPDFJob job;
    const char* argv[] = {"qpdf", "--check", linuxPath.c_str(), nullptr};
    job.initializeFromArgv(argv);
    // Runs qpdf inside this process; warnings alone already give a non-zero exit code.
    job.run();
    return job.getExitCode();
}

} // namespace qlntest
