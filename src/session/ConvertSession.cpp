/*
 * Connects a convert session's option models to a run. TConvertSession builds its source set,
 * destination set and item map through the factory and links the map to both sets. It treats its
 * six models as one ordered list for saving, loading, comparing and logging. For each item,
 * PrepareItem selects that item in the map and points the single shared TConvertItem at the
 * current source, destination and options. TConvertItem::Prepare then gets the reader and writer
 * and wraps the reader for a row range, and AfterReaderOpen checks the column counts. LoadSession
 * picks the convert type from the file's own keys or its extension before loading.
 */
#include "session/ConvertSession.h"

#include "base/Exception.h"
#include "base/Log.h"
#include "base/Settings.h"
#include "engine/DataReader.h"
#include "engine/DataWriter.h"
#include "engine/PartRowDataReader.h"
#include "session/DestOptions.h"
#include "session/ItemMapOptions.h"
#include "session/SessionIni.h"
#include "session/SourceOptions.h"
#include "session/SourceSetOptions.h"

#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <filesystem>

namespace quandrel {

namespace fs = std::filesystem;

namespace {
TLogger& Log() {
    return TLog::GetLogger();
}

// "TPostgresWriter" rather than the mangled type name.
std::string ClassNameOf(const std::type_info& type) {
    // When demangling fails, the raw type name is kept. free accepts the null that a failed
    // demangle returns. Only the part after the last "::" is returned, so
    // "quandrel::TPostgresWriter" gives "TPostgresWriter".
    int status = 0;
    char* full = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && full ? full : type.name();
    std::free(full);
    auto colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

// fmt must use at most four %lld conversions, one for each argument. The result is cut at 255
// characters by the fixed buffer.
std::string Format(const char* fmt, long long a, long long b, long long c, long long d) {
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, a, b, c, d);
    return buf;
}
} // namespace

// ---- TTaskSession ----

void TTaskSession::AddToRecentList() {
    // A kind without a recent-list name, or a session never given a file name, is not listed. A
    // failure to update the list is only logged at debug level, so the save or load that called it
    // still goes ahead.
    if (KindSetting.ListName.empty() || FileName.empty()) return;
    try {
        TSettings::CurrentUser().AddMruItem(ProgramSettingsKey, KindSetting.ListName, FileName);
    } catch (const std::exception& e) {
        Log().Debug(std::string("Recent session list not updated: ") + e.what());
    }
}

void TTaskSession::SaveToFile(const std::string& fileName) {
    // FileName is set first because AddToRecentList reads it. The derived SaveToFile writes the
    // models after this returns.
    FileName = fileName;
    // A backup of a file holding a password is owner-only too, whatever an older backup allowed.
    BackupSessionFile(fileName);
    AddToRecentList();
}

void TTaskSession::LoadFromFile(const std::string& fileName) {
    FileName = fileName;
    AddToRecentList();
}

// ---- TConvertItem ----

TConvertItem::TConvertItem() = default;
TConvertItem::~TConvertItem() = default;

std::int64_t TConvertItem::GetErrorsToAllow() {
    // Without misc options the limit is 0, which the options treat as no limit.
    return Misc ? Misc->ErrorsToAllow : 0;
}
bool TConvertItem::DestShared() {
    return Dest && Dest->IsMultiItem;
}
bool TConvertItem::IsFirstItem() {
    // Without a destination the item counts as both first and last, so it is treated as a single,
    // unshared item.
    return !Dest || Dest->IsFirstItem;
}
bool TConvertItem::IsLastItem() {
    return !Dest || Dest->IsLastItem;
}

// The order matters here. The source is prepared before its reader is taken, and the writer must
// exist before the null-marker setting, the bad-file name and the source sample are applied to it.
// The method throws when either side yields no reader or writer.
void TConvertItem::Prepare() {
    auto& cmd = TLog::GetLogger("cmdline");
    Log().Debug("SourceOptions.PrepareConvert");
    cmd.Debug("SourceOptions.PrepareConvert");
    Source->PrepareConvert();
    Log().Debug("SourceOptions.DataReader");
    Reader = Source->GetDataReader();
    if (!Reader) throw Exception("SourceOptions.DataReader: the source has no reader.");

    // An unshared destination, or the first item of a shared one, prepares a fresh writer. Later
    // items of a shared destination take the writer already on Dest.
    if (!Dest->IsMultiItem || Dest->IsFirstItem) {
        Log().Debug("DestOptions.PrepareConvert");
        Dest->PrepareWriter();
        Log().Debug("DestOptions.DataWriter");
        Writer = Dest->Writer;
    } else {
        // The shared destination stays open across the items; its writer carries over, unless
        // an earlier item failed before the destination was prepared.
        if (!Dest->Writer) {
            Log().Debug("DestOptions.PrepareConvert");
            Dest->PrepareWriter();
        }
        Log().Debug("DestOptions.DataWriter");
        Writer = Dest->Writer;
    }
    if (!Writer) throw Exception("DestOptions.DataWriter: the destination has no writer.");
    // A literal "null" of a lossless source is that text, not a NULL.
    Writer->SetNullMarkerTexts(!Reader->TextsAreData());
    // Named after the source and the table: a load into another table keeps this one's file.
    BadFile.SetTargetName(Dest->GetItemName());

    Log().Debug("ConfigDataReaderWithConvertRowsSelectOptions");
    // Drops the range wrapper of the previous item. Reader was just reset to the source's own
    // reader, so nothing still points into the old wrapper.
    RowRange.reset();
    if (RowsSelect && RowsSelect->IsPart()) {
        std::int64_t skip = RowsSelect->SkipRows, count = RowsSelect->LoadRows;
        // A streamed reader's count is an estimate: it must not refuse a range.
        std::int64_t n = Reader->IsStreamed() ? 0 : Reader->RecordCount();
        // With a known count n, the range is refused when skipping leaves no row: n = 5 and skip =
        // 5 gives 5 < 6, which throws. A count of 0, whether streamed or unknown, never refuses.
        if (n > 0 && n < skip + 1)
            throw Exception("Error: Skip rows (" + std::to_string(skip) + ") >= Total rows (" +
                            std::to_string(n) + ")");
        // SkipRows becomes a one-based first row, so skip 10 passes 11. From here on Reader points
        // at the wrapper, which RowRange owns until the next Prepare.
        RowRange = std::make_unique<TPartRowDataReader>(Reader, skip + 1, count);
        Reader = RowRange.get();
    }

    if (Writer->NeedsSourceSample()) {
        Log().Debug("FDataWriter.ReadSourceSample");
        Writer->ReadSourceSample(Source->SampleRows);
    }
    Log().Debug(Source->Describe());
    Log().Debug(Dest->Describe());
    Log().Debug(Reader->Description());
    Log().Debug("DataWriter class " + ClassNameOf(typeid(*Writer)) +
                "\r\n Desc: " + Writer->GetDescription());
}

void TConvertItem::AfterReaderOpen() {
    // Fails when the reader supplies more columns than the writer has names, for example 12 read
    // against 10 written. Fewer read columns are accepted. The message also gives the source's
    // selected and original column counts.
    std::int64_t readCount = Reader->FieldCount();
    std::int64_t writeCount = static_cast<std::int64_t>(Writer->GetFieldNames().size());
    if (readCount > writeCount)
        throw Exception(
            Format("ReadColumnCount: %lld > WriteColumnCount: %lld, SourceOptions.SelectedColumnCount: "
                   "%lld, SourceOptions.OriginColumnCount: %lld. ",
                   readCount, writeCount, Source->GetSelectedCount(), Source->GetColumnCount()));
}

// ---- TConvertSession ----

TConvertSession::TConvertSession(TConvertSessionObjectFactory& factory,
                                 std::unique_ptr<TConvertTypeOptions> convertType,
                                 TSessionFileSetting setting)
    : Factory(factory), ConvertType(std::move(convertType)) {
    // The item map gets non-owning pointers to both sets. Because it is declared after them, it is
    // destroyed before them.
    KindSetting = std::move(setting);
    SourceSet = Factory.NewSourceSetOptions(*ConvertType);
    DestSet = Factory.NewDestSetOptions(*ConvertType);
    ItemMap = Factory.NewItemMapOptions(*ConvertType);
    ItemMap->SetSourceSet(SourceSet.get());
    ItemMap->SetDestSet(DestSet.get());
}

TConvertSession::~TConvertSession() = default;

// The order is fixed, and SameAs relies on it when it compares models by position. RowsSelect and
// Misc are members, so const_cast only removes the const that this const method adds.
std::vector<TDataConvertModel*> TConvertSession::Models() const {
    return {ConvertType.get(),
            SourceSet.get(),
            DestSet.get(),
            ItemMap.get(),
            const_cast<TConvertRowsSelectOptions*>(&RowsSelect),
            const_cast<TConvertMiscOptions*>(&Misc)};
}

std::string TConvertSession::SectionName() const {
    return KindSetting.Section.empty() ? "Convert" : KindSetting.Section;
}

int TConvertSession::ItemCount() const {
    return ItemMap->GetItemCount();
}

void TConvertSession::PrepareItem(int index) {
    // Selecting the item first changes which source and destination the sets hold, so the pointers
    // below are read only after it.
    ItemMap->SelectItem(index);
    for (auto* m : Models())
        Log().Debug(m->Describe());
    // MultiItem is true only when the map holds two or more items.
    Item.MultiItem = ItemCount() > 1;
    Item.ConvertType = ConvertType.get();
    Item.Source = SourceSet->Source.get();
    Item.Dest = DestSet->Dest.get();
    Item.RowsSelect = &RowsSelect;
    Item.Misc = &Misc;
    // Throws when the log file would be the source file. The check compares the text against both
    // the path and the URL, and then uses filesystem equivalence, whose errors (such as a missing
    // file) count as not the same.
    if (auto* file = dynamic_cast<TFileSourceOptions*>(Item.Source)) {
        const std::string& log = Misc.LogFile;
        if (!log.empty()) {
            std::error_code ec;
            bool same = log == file->SourceFile || log == file->SourceUrl ||
                        (!file->SourceFile.empty() && fs::equivalent(log, file->SourceFile, ec));
            if (same) throw Exception("Log File can not set to Source Data File.");
        }
    }
}

bool TConvertSession::ItemNeedsConvert() const {
    return DestSet->Dest->WritesData();
}

void TConvertSession::AfterConvertItem(int index) {
    ItemMap->AfterItem();
}

std::string TConvertSession::SourceDescription() const {
    return SourceSet->GetSourceDescription();
}
std::string TConvertSession::DestDescription() const {
    return DestSet->GetDestDescription();
}

// For a file source, the URL wins over the local path when both are set. Other sources describe
// themselves, and no source gives an empty string.
std::string TConvertSession::ItemSourceText() const {
    auto* src = SourceSet->Source.get();
    if (auto* file = dynamic_cast<TFileSourceOptions*>(src))
        return file->SourceUrl.empty() ? file->SourceFile : file->SourceUrl;
    return src ? src->GetSourceDescription() : std::string();
}

void TConvertSession::SaveModels(const std::string& fileName) {
    // Every model writes into the same section, and the file is written once after all six have
    // written.
    TSessionIni ini(fileName);
    for (auto* m : Models())
        m->SaveToIni(ini, SectionName());
    ini.UpdateFile();
}

void TConvertSession::SaveToFile(const std::string& fileName) {
    TTaskSession::SaveToFile(fileName);
    SaveModels(fileName);
}

// The base stores the name and updates the recent list before the file is read. When the expected
// section is missing, a section is searched for in the file's text, and the expected name stays
// when none is found.
void TConvertSession::LoadFromFile(const std::string& fileName) {
    TTaskSession::LoadFromFile(fileName);
    TSessionIni ini(fileName);
    std::string section = SectionName();
    if (!ini.SectionExists(section)) {
        std::string found = TDataConvertModel::GetSessionSectionOfText(ini.Text());
        if (!found.empty()) section = found;
    }
    // All models load before any AfterLoad runs, so each AfterLoad sees every model's fields
    // already read.
    for (auto* m : Models())
        m->LoadFromIni(ini, section);
    for (auto* m : Models()) {
        // A source that cannot be read now (a file of a folder missing, a server down) fails its
        // item when the run prepares it, with the item's own message in the summary.
        try {
            m->AfterLoad();
        } catch (const std::exception& e) {
            Log().Warn("Loading " + m->ClassName() + ": " + e.what());
        }
    }
    // A file without a stored convert type takes one from its extension.
    if (ConvertType->ConvertType.empty())
        ConvertType->ConvertType = Factory.GetConvertTypeForExt(fs::path(fileName).extension().string());
}

// Equal only when the other session is a convert session and each model equals the one at the same
// position.
bool TConvertSession::SameAs(const TTaskSession& other) const {
    auto* o = dynamic_cast<const TConvertSession*>(&other);
    if (!o) return false;
    auto a = Models(), b = o->Models();
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!a[i]->SameAs(*b[i])) return false;
    return true;
}

// A session with a file name is never empty. Otherwise it is empty when there is no destination
// set or no item. It is also empty when no source is chosen and the destination names no table.
// For an N-item source set the set's description is tested; otherwise the current item's source
// text is.
bool TConvertSession::IsEmpty() const {
    if (!FileName.empty()) return false;
    if (!DestSet || ItemCount() == 0) return true;
    // Nothing chosen yet: no source file, address or folder, and no table.
    const bool noSource = !SourceSet || (dynamic_cast<const TNItemSourceSetOptions*>(SourceSet.get())
                                             ? SourceSet->GetSourceDescription().empty()
                                             : ItemSourceText().empty());
    return noSource && (!DestSet->Dest || DestSet->Dest->GetItemName().empty());
}

std::string TConvertSession::Describe() const {
    return "From : " + SourceDescription() + "\r\n" + "To : " + DestDescription();
}

std::unique_ptr<TConvertSession> NewSession(TConvertSessionObjectFactory& factory,
                                            std::unique_ptr<TConvertTypeOptions> options) {
    // The setting is read from options before options is moved into the session.
    TSessionFileSetting setting = factory.GetFileSetting(options->ConvertType);
    return std::make_unique<TConvertSession>(factory, std::move(options), setting);
}

std::unique_ptr<TConvertSession> LoadSession(TConvertSessionObjectFactory& factory, const std::string& path) {
    // The file's own content is tried first, then its extension, and the function throws when
    // neither gives a type. The models are loaded only after construction has created them all.
    auto options = TConvertTypeOptions::CreateFromFile(path);
    if (!options)
        options = TConvertTypeOptions::CreateForType(
            factory.GetConvertTypeForExt(fs::path(path).extension().string()));
    if (!options) throw Exception("Unknown session file type: " + path);
    auto session = NewSession(factory, std::move(options));
    session->LoadFromFile(path);
    return session;
}

} // namespace quandrel
