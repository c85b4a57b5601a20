// CIFFormat: the library's own file-format component, the CIF reader and writer behind
// IFileFormat. The file-format registry reaches it through the FileFormats entry that the
// library's registration writes (extension "CIF", import and export).
//
// ImportFile reads the file as kerbos::cif::ReadCifImportResult does (block choice, messages to
// the user) and hands the result out: texts, the group as a Hall symbol, the cell (radians) and an
// Atoms collection of the sites in loading order; ok 0 when nothing could be read. ExportFile
// gathers the arguments and the sites of an IAtoms collection into one CIF data block and writes
// it with kerbos::cif::WriteCif; ok is the writer's result.
//
// The object can be aggregated, answers IUnknown, IDispatch (served from the IFileFormat
// description, dispatch ids 1 and 2), IFileFormat, ICIFFormat (the same pointer) and
// ISupportErrorInfo (S_OK for both interfaces), and counts in the library's module count.
#ifndef KERBOS_COMPONENT_CIFFORMAT_H
#define KERBOS_COMPONENT_CIFFORMAT_H

#include "kerbos/component/classsupport.h"
#include "kerbos/component/creators.h"
#include "kerbos/ifileformat.h"
#include "platform/com/com.h"

namespace kerbos::component {

// The descriptions of IFileFormat (ImportFile 1, ExportFile 2) and of ICIFFormat (derived from
// IFileFormat, no members of its own).
const platform::com::InterfaceInfo& FileFormatInterfaceInfo();
const platform::com::InterfaceInfo& CIFFormatInterfaceInfo();

class CIFFormat final
    : public platform::com::ComObject<platform::com::Implements<ICIFFormat, IFileFormat, IDispatch>,
                                      platform::com::Implements<ErrorInfoFor<IFileFormat, ICIFFormat>>> {
public:
    explicit CIFFormat(IUnknown* outer);
    ~CIFFormat() override;

    PLATFORM_COM_IMPLEMENT_DISPATCH(Map())

    HRESULT ImportFile(BSTR path, BSTR* title, BSTR* formula, BSTR* comments, LONG* z, BSTR* hallSymbol, VARIANT* cell,
                       IDispatch** atoms, LONG* ok) override;
    HRESULT ExportFile(BSTR path, BSTR title, BSTR formula, BSTR comments, LONG z, BSTR hallSymbol, VARIANT cell,
                       IUnknown* atoms, LONG* ok) override;

private:
    static const platform::com::DispatchMap<CIFFormat>& Map();
};

}  // namespace kerbos::component

#endif
