#pragma once
// A scratch database per suite and a driver that calls a data writer the way the converter does.
#include "PgTestDb.h"
#include "engine/DataWriter.h"
#include "postgres/catalog/DBTableStruct.h"
#include "postgres/writer/UniDBWriter.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace quandrel::testing {

using TRows = std::vector<std::vector<std::string>>;

struct TRunResult {
    std::int64_t ErrorRows = 0;
    std::string BadData, ErrorText, SetValueFailures;
    std::vector<std::string> WriteFailures;
    std::vector<std::int64_t> CopyRows; // rows of each COPY the writer sent
};

class WriterFixture : public ::testing::Test {
protected:
    static inline TScratchDatabase* Db = nullptr;
    static void SetUpTestSuite() { Db = new TScratchDatabase("q_writer"); }
    static void TearDownTestSuite() {
        delete Db;
        Db = nullptr;
    }
    void SetUp() override { Conn = Db->Connect(); }

    std::unique_ptr<TPgConnection> Conn;

    void Exec(const std::string& sql) { Conn->Exec(sql); }
    std::string Scalar(const std::string& sql) { return Conn->Exec(sql).Value(0, 0); }
    TRows Rows(const std::string& sql) {
        auto r = Conn->Exec(sql);
        TRows out;
        for (std::int64_t i = 0; i < r.RowCount(); ++i) {
            out.emplace_back();
            for (int c = 0; c < r.ColumnCount(); ++c)
                out.back().push_back(r.Value(i, c));
        }
        return out;
    }

    // The table's structure as the destination reads it, with every column written.
    std::unique_ptr<TDBTableStruct> Struct(const std::string& table, const std::string& loadType,
                                           const std::string& key = "") {
        auto st = std::make_unique<TDBTableStruct>();
        st->SetConnection(Conn.get(), "PostgreSQL");
        st->SchemaName = "public";
        st->TableName = table;
        st->FillStruct();
        st->LoadType = loadType;
        st->UpdateKey = key;
        return st;
    }

    // With UseViews the values go in through SetValueView from a buffer that is overwritten as
    // soon as Write returns, as a reader's row is when it moves on.
    bool UseViews = false;

    // BeforeWork; per row BeginRecord, SetValue..., Write; FlushBatch for batch writers; AfterWork.
    // A failing SetValue skips the row; a failing batch write adds the writer's error count.
    TRunResult Run(TDataWriter& writer, TTableStruct& st, const TRows& rows,
                   const std::function<void(TBatchOperateExecutor&)>& inspect = {}) {
        if (auto* w = dynamic_cast<TUniDBWriter*>(&writer)) {
            w->SetConnection(Conn.get());
            w->SetTableStruct(&st);
        }
        TRunResult r;
        writer.BeforeWork();
        auto writeFailed = [&](const std::exception& e) {
            r.WriteFailures.push_back(e.what());
            if (writer.IsBatch()) {
                r.ErrorRows += writer.GetErrorCount();
                if (!r.BadData.empty() && !writer.GetBadData().empty()) r.BadData += "\r\n";
                r.BadData += writer.GetBadData();
                r.ErrorText += writer.GetErrorText();
            } else {
                ++r.ErrorRows;
            }
        };
        std::vector<std::string> viewed;
        for (const auto& row : rows) {
            writer.BeginRecord();
            bool ok = true;
            viewed.assign(row.begin(), row.end());
            for (std::size_t c = 0; c < row.size() && ok; ++c) {
                try {
                    if (UseViews)
                        writer.SetValueView(static_cast<std::int64_t>(c), viewed[c]);
                    else
                        writer.SetValue(static_cast<std::int64_t>(c), row[c]);
                } catch (const std::exception& e) {
                    r.SetValueFailures += std::string(e.what()) + "\n";
                    ++r.ErrorRows;
                    ok = false;
                }
            }
            if (!ok) continue;
            try {
                writer.Write();
            } catch (const std::exception& e) {
                writeFailed(e);
            }
            for (auto& v : viewed)
                std::fill(v.begin(), v.end(), '#');
        }
        if (writer.IsBatch()) {
            try {
                writer.FlushBatch();
            } catch (const std::exception& e) {
                writeFailed(e);
            }
        }
        if (auto* w = dynamic_cast<TUniDBWriter*>(&writer))
            if (auto* b = dynamic_cast<TBatchOperateExecutor*>(w->GetExecutor())) {
                r.CopyRows = b->CopyRowCounts;
                if (inspect) inspect(*b);
            }
        writer.AfterWork();
        return r;
    }
};

} // namespace quandrel::testing
