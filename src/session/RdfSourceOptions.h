#pragma once
// The session model of an RDF source: the file (or address), the data mode and the class type.
// It creates and prepares the RDF reader that the conversion engine reads.
#include "session/SourceOptions.h"

#include <string>
#include <vector>

namespace quandrel {

class TRdfReader;

class TRdfSourceOptions : public TFileSourceOptions {
public:
    std::string DataMode;            // "S-P-O", "Relational" or "Quads"; other stored texts are kept
    std::string ClassType;           // class IRI, empty for all subjects
    std::string ContextsDir;         // Quads: folder of local JSON-LD context files, empty for none
    // Tables: the classes (IRIs, or "untyped") that get a table, all when empty; and whether the
    // columns whose objects are all subjects of one table get a foreign key to it.
    std::vector<std::string> TablesClasses;
    bool TablesForeignKeys = false;
    TRdfReader* RdfReader = nullptr; // the same object as Reader (owned there)

    // File source keys, then RdfDataMode, RdfClassType and RdfContextsDir; in the Tables mode
    // TablesClasses (the IRIs separated by spaces, which an IRI cannot hold) and TablesForeignKeys.
    void SaveToIni(TSessionIni& ini, const std::string& section) override;
    void LoadFromIni(const TSessionIni& ini, const std::string& section) override;
    bool SameAs(const TDataConvertModel& other) const override;
    std::string ClassName() const override { return "RdfSourceOptions"; }

    void CreateReader() override;
    void PrepareReader() override;
    std::string GetSourceDescription() const override;
    void SetClassType(const std::string& classType);
    // S-P-O and Quads rows are statements: every column holds names or values of any kind, so
    // every column is text whatever the first rows hold (an object column of numbers is still the
    // lexical forms of literals). Relational columns take their types from the sample.
    void Refresh() override;
    void GuessTypes() override;
    bool IsRelational() const { return DataMode == "Relational"; }
    bool IsQuads() const { return DataMode == "Quads"; }
    // A whole graph into a schema, one table per class: run by the Tables load, not row by row.
    bool IsTables() const { return DataMode == "Tables"; }
};

} // namespace quandrel
