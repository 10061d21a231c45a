// Several stations, one event: the server connection as the user types it, and
// stations forwarding to and pulling from a real, throw-away PostgreSQL server
// that is stopped and started while they time.
#include "EventRecorder.h"
#include "EventStore.h"
#include "PgCluster.h"
#include "ServerSettings.h"
#include "StationLink.h"

#include <QElapsedTimer>
#include <QSet>
#include <QSqlDatabase>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>

namespace {

bool WaitFor(const std::function<bool()>& done, int ms = 15000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QThread::msleep(20);
    return done();
}

// One timing station: its own database file, its writer and its link.
struct TStation {
    QString Name, Path;
    TEventStore Store;
    TStationLink Link;
    std::atomic<int> Downs{0}, Ups{0};
    std::mutex Mutex;
    QStringList Problems;

    QString Id, ConnInfo;

    // Without connInfo the station times without a server until Connect.
    TStation(const QString& dir, const QString& name, const QString& connInfo, const QString& id = QString())
        : Name(name), Id(id.isEmpty() ? NewRecordUuid() : id), ConnInfo(connInfo) {
        Path = dir + QLatin1Char('/') + Id + QStringLiteral(".db");
        Store.OnCommitted = [this](TEventStore*) { Link.Notify(); };
        Store.Start(Path, name, Id);
        Store.Flush();
        Link.PollMs = 100;
        Link.RetryMs = 200;
        Link.OnState = [this](TStationLink*, bool up, const QString&) { ++(up ? Ups : Downs); };
        Link.OnProblem = [this](TStationLink*, const QString& text) {
            std::lock_guard lock(Mutex);
            Problems << text;
        };
        Link.OnNameTaken = [this](TStationLink*, const QString& name, const QStringList&) {
            std::lock_guard lock(Mutex);
            Problems << NameTakenText(name);
        };
        if (!connInfo.isEmpty()) Connect();
    }
    void Connect(const QStringList& replaces = {}) { Link.Start(Path, ConnInfo, Store.Station(), Id, replaces); }
    ~TStation() {
        Link.Stop();
        Store.Stop();
    }
    QString ProblemText() {
        std::lock_guard lock(Mutex);
        return Problems.join(QLatin1Char('\n'));
    }
    QString AddRun(const QString& event, const QString& driver, int lap1) {
        TRunRecord r;
        r.EventUuid = event;
        r.Name = driver;
        r.StartNo = QStringLiteral("7");
        r.RunNo = QStringLiteral("1");
        r.LapMs = {lap1, 60000, -1, -1, -1};
        RecomputeTotals(r);
        r.Events = {{QStringLiteral("START"), QStringLiteral("LS"), 1, 1000},
                    {QStringLiteral("FINISH"), QStringLiteral("LS"), 2, 2000}};
        return Store.Add(r);
    }
};

TEventInfo Event(const QString& uuid) {
    TEventInfo e;
    e.Uuid = uuid;
    e.Title = QStringLiteral("Bergpreis");
    e.Date = QDate(2026, 12, 7);
    return e;
}

QSet<QString> RunUuids(TEventDb& db, const QString& event) {
    QSet<QString> out;
    for (const TRunRecord& r : db.Runs(event))
        out.insert(r.Uuid);
    return out;
}

// The runs of a station's file, read afresh.
QSet<QString> FileRuns(const QString& path, const QString& event, qint64* count = nullptr) {
    TEventDb db;
    if (!db.OpenForReading(path)) return {};
    if (count) *count = db.RunCount();
    return RunUuids(db, event);
}

QSet<QString> ServerRuns(const QString& connInfo, const QString& event, qint64* count = nullptr) {
    TEventDb db(TSqlDialect::Postgres());
    if (db.OpenServer(connInfo).Problem != TEventDb::TProblem::None) return {};
    if (count) *count = db.RunCount();
    return RunUuids(db, event);
}

} // namespace

class TStationsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<TPgCluster> FCluster;
    QString FSkip;
    int FDbCount = 0;

    QString NewDatabase() {
        const QString name = QStringLiteral("ev%1").arg(++FDbCount);
        return FCluster->CreateDatabase(name) ? name : QString();
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void connectionText_data();
    void connectionText();
    void stationName_data();
    void stationName();
    void stationsThroughOutage();
    void serverRefuses_data();
    void serverRefuses();
    void correctionsOfTwoStations();
    void sameName_data();
    void sameName();
    void recordsBeforeServer_data();
    void recordsBeforeServer();
    void hungServer_data();
    void hungServer();
};

void TStationsTest::initTestCase() {
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"))) {
        FSkip = QStringLiteral("Qt's PostgreSQL driver (libqt6sql6-psql) is not installed");
        return;
    }
    if (TPgCluster::BinDir().isEmpty()) {
        FSkip = QStringLiteral("the PostgreSQL server (postgresql) is not installed");
        return;
    }
    FCluster = std::make_unique<TPgCluster>();
    QVERIFY2(FCluster->Init(), qPrintable(FCluster->Error()));
    QVERIFY2(FCluster->Start(), qPrintable(FCluster->Error()));
}

void TStationsTest::cleanupTestCase() {
    FCluster.reset();
}

// A password typed into the connection never reaches the settings; what libpq
// gets always names a timeout so a dead server is noticed.
void TStationsTest::connectionText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("cleaned");
    QTest::addColumn<QString>("connInfo");
    QTest::addColumn<bool>("passwordMessage");
    const QString quick = QStringLiteral(" keepalives_idle=5 keepalives_interval=2 keepalives_count=3 "
                                         "tcp_user_timeout=10000");
    const QString tail = QStringLiteral(" connect_timeout=3") + quick + QStringLiteral(" application_name=Zeitnahme");
    QTest::newRow("none") << "  " << true << "" << "" << false;
    QTest::newRow("service") << "verein" << true << "verein" << "service=verein" + tail << false;
    // What libpq gets comes in libpq's order of its keywords.
    QTest::newRow("key value") << "host=zeit.local dbname=rennen user=zn" << true
                               << "host=zeit.local dbname=rennen user=zn"
                               << "user=zn dbname=rennen host=zeit.local" + tail << false;
    QTest::newRow("password") << "host=h password=geheim dbname=d" << true << "dbname=d host=h"
                              << "dbname=d host=h" + tail << true;
    QTest::newRow("quoted password") << "host=h password = 'ge heim\\'s' dbname=d" << true
                                     << "dbname=d host=h" << "dbname=d host=h" + tail << true;
    QTest::newRow("quoted value kept") << "host=h application_name='Start Ziel'" << true
                                       << "host=h application_name='Start Ziel'"
                                       << "host=h application_name='Start Ziel' connect_timeout=3" + quick
                                       << false;
    QTest::newRow("own timeout") << "host=h connect_timeout=10" << true << "host=h connect_timeout=10"
                                 << "connect_timeout=10 host=h" + quick + " application_name=Zeitnahme"
                                 << false;
    QTest::newRow("uri password") << "postgresql://zn:geheim@server:5433/rennen" << true
                                  << "user=zn dbname=rennen host=server port=5433"
                                  << "user=zn dbname=rennen host=server port=5433" + tail << true;
    QTest::newRow("uri query password") << "postgres://server/rennen?password=x&sslmode=require" << true
                                        << "dbname=rennen host=server sslmode=require"
                                        << "dbname=rennen host=server sslmode=require" + tail << true;
    QTest::newRow("uri password with a space") << "postgresql://zn:geheim zwei@server/rennen" << true
                                               << "user=zn dbname=rennen host=server"
                                               << "user=zn dbname=rennen host=server" + tail << true;
    QTest::newRow("password in capitals") << "host=h PASSWORD=geheim" << false << "" << "" << false;
    QTest::newRow("password spelled otherwise") << "host=h Password = 'ge heim'" << false << "" << "" << false;
    QTest::newRow("open quote") << "host=h password='geheim" << false << "" << "" << false;
    QTest::newRow("bad address") << "postgresql://zn:geheim@[server/rennen" << false << "" << "" << false;
    QTest::newRow("no equals") << "host=h dbname" << false << "" << "" << false;
    QTest::newRow("semicolon") << "host=h;dbname=x" << false << "" << "" << false;
    QTest::newRow("only password") << "password=x" << false << "" << "" << false;
}

void TStationsTest::connectionText() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QString, cleaned);
    QFETCH(QString, connInfo);
    QFETCH(bool, passwordMessage);
    const TServerConnection c = ParseServerConnection(text);
    QCOMPARE(c.Ok, ok);
    QVERIFY(!c.Cleaned.contains(QLatin1String("geheim")));
    QVERIFY(!c.Message.contains(QLatin1String("geheim")));
    QVERIFY(!c.ConnInfo.contains(QLatin1String("password")));
    QVERIFY(!c.Cleaned.contains(QLatin1String("heim"), Qt::CaseInsensitive));
    QVERIFY(!c.Message.contains(QLatin1String("heim"), Qt::CaseInsensitive));
    QVERIFY(!c.Cleaned.contains(QLatin1String("pass"), Qt::CaseInsensitive));
    if (!ok) {
        QVERIFY(c.ConnInfo.isEmpty());
        QVERIFY(c.Message.startsWith(QStringLiteral("Die Serververbindung „")));
        QVERIFY(c.Message.contains(QLatin1String("nicht verwendbar")));
        return;
    }
    QCOMPARE(c.Cleaned, cleaned);
    QCOMPARE(c.ConnInfo, connInfo);
    QCOMPARE(c.Message.contains(QLatin1String("~/.pgpass")), passwordMessage);
}

void TStationsTest::stationName_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "Ziel" << "Ziel";
    QTest::newRow("spaces") << "  Start  Nord " << "Start Nord";
    QTest::newRow("control") << QStringLiteral("Zi\nel\t2") << "Zi el 2";
    QTest::newRow("long") << QString(150, QLatin1Char('x')) << QString(100, QLatin1Char('x'));
    QTest::newRow("empty") << " \t" << "";
}

void TStationsTest::stationName() {
    QFETCH(QString, text);
    QFETCH(QString, name);
    QCOMPARE(CleanStationName(text), name);
}

// Two stations time into one event; the server goes away in the middle and
// comes back. Afterwards both files and the server hold every run exactly once.
void TStationsTest::stationsThroughOutage() {
    if (!FSkip.isEmpty()) QSKIP(qPrintable(FSkip));
    const QString db = NewDatabase();
    QVERIFY(!db.isEmpty());
    const QString conn = FCluster->ConnInfo(db);
    QTemporaryDir dir;
    TStation a(dir.path(), QStringLiteral("Start"), conn), b(dir.path(), QStringLiteral("Ziel"), conn);
    QVERIFY(WaitFor([&] { return a.Link.IsUp() && b.Link.IsUp(); }));
    // Both made the event of the day under the same UUID: stored once.
    const QString event = NewRecordUuid();
    a.Store.Add(Event(event));
    b.Store.Add(Event(event));
    QSet<QString> all;
    for (int i = 0; i < 10; ++i) {
        all << a.AddRun(event, QStringLiteral("Anna %1").arg(i), 61000 + i);
        all << b.AddRun(event, QStringLiteral("Bernd %1").arg(i), 62000 + i);
    }
    QVERIFY(WaitFor([&] { return ServerRuns(conn, event).size() >= 4; }));
    QVERIFY2(FCluster->Stop(), qPrintable(FCluster->Error()));
    QVERIFY(WaitFor([&] { return !a.Link.IsUp() && !b.Link.IsUp(); }));
    QVERIFY(a.Downs >= 1 && b.Downs >= 1);
    // Timing goes on without the server.
    for (int i = 10; i < 20; ++i) {
        all << a.AddRun(event, QStringLiteral("Anna %1").arg(i), 61000 + i);
        all << b.AddRun(event, QStringLiteral("Bernd %1").arg(i), 62000 + i);
    }
    QVERIFY(a.Store.Flush() && b.Store.Flush());
    QCOMPARE(FileRuns(a.Path, event).size() >= 20, true);
    QVERIFY2(FCluster->Start(), qPrintable(FCluster->Error()));
    QVERIFY(WaitFor([&] { return FileRuns(a.Path, event) == all && FileRuns(b.Path, event) == all; }));
    qint64 na = 0, nb = 0, ns = 0;
    QCOMPARE(FileRuns(a.Path, event, &na), all);
    QCOMPARE(FileRuns(b.Path, event, &nb), all);
    QCOMPARE(ServerRuns(conn, event, &ns), all);
    QCOMPARE(na, qint64(all.size()));
    QCOMPARE(nb, qint64(all.size()));
    QCOMPARE(ns, qint64(all.size()));
    QCOMPARE(FCluster->Sql(db, QStringLiteral("SELECT count(*) FROM events")), QStringLiteral("1"));
    QCOMPARE(FCluster->Sql(db, QStringLiteral("SELECT count(*) FROM run_events")),
             QString::number(2 * all.size()));
    QVERIFY(a.Link.IsUp() && b.Link.IsUp());
    QVERIFY2(a.ProblemText().isEmpty(), qPrintable(a.ProblemText()));

    // Back up: a run of one station is in the other's file within 2 s.
    QElapsedTimer t;
    t.start();
    const QString late = a.AddRun(event, QStringLiteral("Anna spät"), 59000);
    QVERIFY(WaitFor([&] { return FileRuns(b.Path, event).contains(late); }, 2000));
    qInfo("pulled by the other station after %lld ms", t.elapsed());
}

// A server the stations must not write into, or that refuses a station's
// records: told once in German, nothing changed there, the run kept in the file.
void TStationsTest::serverRefuses_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("told");
    QTest::newRow("foreign database")
        << "CREATE TABLE kunden (nr INTEGER); INSERT INTO kunden VALUES (1)"
        << "gehört nicht zu Zeitnahme";
    QTest::newRow("newer schema")
        << "CREATE TABLE schema_info (name VARCHAR(40) PRIMARY KEY, value VARCHAR(200)); "
           "INSERT INTO schema_info VALUES ('application', 'Zeitnahme-Veranstaltungen'), ('version', '99')"
        << "neueren Programmversion (Schema 99)";
    // Not refused: told, and both stations' runs go to the server.
    QTest::newRow("station name taken") << "CLASH" << "schon eine andere Station „Start“";
}

void TStationsTest::serverRefuses() {
    if (!FSkip.isEmpty()) QSKIP(qPrintable(FSkip));
    QFETCH(QString, setup);
    QFETCH(QString, told);
    const QString db = NewDatabase();
    QVERIFY(!db.isEmpty());
    const QString conn = FCluster->ConnInfo(db);
    const QString event = NewRecordUuid();
    QString before;
    if (setup == QLatin1String("CLASH")) {
        // Another laptop under the same name has written there already.
        QTemporaryDir other;
        TStation first(other.path(), QStringLiteral("Start"), conn);
        first.Store.Add(Event(NewRecordUuid()));
        QVERIFY(WaitFor([&] { return first.Link.Forwarded() == 1; }));
    } else {
        FCluster->Sql(db, setup);
    }
    before = FCluster->Sql(db, QStringLiteral("SELECT string_agg(table_name, ',' ORDER BY table_name) "
                                              "FROM information_schema.tables WHERE table_schema = 'public'"));
    QTemporaryDir dir;
    TStation s(dir.path(), QStringLiteral("Start"), conn);
    s.Store.Add(Event(event));
    const QString run = s.AddRun(event, QStringLiteral("Anna"), 61000);
    QVERIFY(WaitFor([&] { return s.ProblemText().contains(told); }));
    QCOMPARE(s.ProblemText().count(told), 1);
    QThread::msleep(500); // more tries: still told once
    QCOMPARE(s.ProblemText().count(told), 1);
    QVERIFY(FileRuns(s.Path, event).contains(run));
    QCOMPARE(FCluster->Sql(db, QStringLiteral("SELECT string_agg(table_name, ',' ORDER BY table_name) "
                                              "FROM information_schema.tables WHERE table_schema = 'public'")),
             before);
    if (setup == QLatin1String("CLASH"))
        QTRY_COMPARE_WITH_TIMEOUT(FCluster->Sql(db, QStringLiteral("SELECT count(*) FROM runs")),
                                  QStringLiteral("1"), 5000);
}

// Two stations correct the same run: both corrections stay, in the order of
// their time, on both stations, whichever reached the server first.
void TStationsTest::correctionsOfTwoStations() {
    if (!FSkip.isEmpty()) QSKIP(qPrintable(FSkip));
    const QString db = NewDatabase();
    QVERIFY(!db.isEmpty());
    const QString conn = FCluster->ConnInfo(db);
    QTemporaryDir dir;
    TStation a(dir.path(), QStringLiteral("Start"), conn), b(dir.path(), QStringLiteral("Ziel"), conn);
    const QString event = NewRecordUuid();
    a.Store.Add(Event(event));
    const QString run = a.AddRun(event, QStringLiteral("Anna"), 61000);
    QVERIFY(WaitFor([&] { return FileRuns(b.Path, event).contains(run); }));
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    TCorrection later; // made later at the start, sent first
    later.EventUuid = event, later.RunUuid = run, later.Kind = CorrectionKind::Lap;
    later.Field = 1, later.Ms = 61500, later.RecordedMs = now + 10;
    TCorrection earlier = later;
    earlier.Ms = 61200, earlier.RecordedMs = now + 5;
    a.Store.Add(later);
    QVERIFY(WaitFor([&] { return a.Link.Forwarded() >= 3; }));
    b.Store.Add(earlier);
    for (TStation* s : {&a, &b}) {
        std::vector<TEffectiveRun> runs;
        QVERIFY(WaitFor([&] {
            TEventDb reader;
            runs = reader.OpenForReading(s->Path) ? reader.EffectiveRuns(event) : runs;
            return runs.size() == 1 && runs[0].History.size() == 2;
        }));
        const TEffectiveRun& e = runs[0];
        QCOMPARE(e.History[0].Station, QStringLiteral("Ziel"));
        QCOMPARE(e.History[1].Station, QStringLiteral("Start"));
        QCOMPARE(e.Run.LapMs[0], 61500); // the later one counts
        QCOMPARE(e.CorrectingStations(), QStringList({QStringLiteral("Ziel"), QStringLiteral("Start")}));
    }
}

// A second laptop under a name the server knows: told and asked; whichever is
// chosen, every run of both reaches the server once, numbered per station.
void TStationsTest::sameName_data() {
    QTest::addColumn<QString>("choice");
    QTest::newRow("other name") << OtherNameChoice;
    QTest::newRow("replace") << ReplaceChoice;
}

void TStationsTest::sameName() {
    if (!FSkip.isEmpty()) QSKIP(qPrintable(FSkip));
    QFETCH(QString, choice);
    const QString db = NewDatabase();
    QVERIFY(!db.isEmpty());
    const QString conn = FCluster->ConnInfo(db);
    QTemporaryDir dir;
    const QString event = TEventRecorder::SharedEventUuid(QDate(2026, 12, 7), QStringLiteral("Bergpreis"));
    TStation a(dir.path(), QStringLiteral("Start"), conn);
    a.Store.Add(Event(event));
    QSet<QString> all;
    for (int i = 0; i < 5; ++i)
        all << a.AddRun(event, QStringLiteral("Anna %1").arg(i), 61000 + i);
    QVERIFY(WaitFor([&] { return ServerRuns(conn, event).size() == 5; }));
    TStation b(dir.path(), QStringLiteral("Start"), conn);
    b.Store.Add(Event(event));
    for (int i = 0; i < 5; ++i)
        all << b.AddRun(event, QStringLiteral("Bernd %1").arg(i), 62000 + i);
    QVERIFY(WaitFor([&] { return b.ProblemText().contains(NameTakenText(QStringLiteral("Start"))); }));
    QVERIFY2(a.ProblemText().isEmpty(), qPrintable(a.ProblemText()));
    if (choice == ReplaceChoice) {
        b.Connect({a.Id});
    } else {
        b.Store.SetStation(QStringLiteral("Ziel"));
        b.Connect();
    }
    for (int i = 5; i < 10; ++i) {
        all << a.AddRun(event, QStringLiteral("Anna %1").arg(i), 61000 + i);
        all << b.AddRun(event, QStringLiteral("Bernd %1").arg(i), 62000 + i);
    }
    QVERIFY(WaitFor([&] { return ServerRuns(conn, event) == all && FileRuns(a.Path, event) == all &&
                                 FileRuns(b.Path, event) == all; }));
    qint64 ns = 0;
    ServerRuns(conn, event, &ns);
    QCOMPARE(ns, qint64(all.size()));
    QCOMPARE(FCluster->Sql(db, QStringLiteral("SELECT string_agg(n::text, ',') FROM (SELECT count(*) AS n "
                                              "FROM runs GROUP BY station_id) x")),
             QStringLiteral("10,10"));
    QCOMPARE(FCluster->Sql(db, QStringLiteral("SELECT count(*) FROM events")), QStringLiteral("1"));
    QCOMPARE(b.ProblemText(), NameTakenText(QStringLiteral("Start"))); // asked once, nothing refused
}

// What a station timed before it had a server, or under its earlier name, goes
// to the server once it has one, into the event the others time in.
void TStationsTest::recordsBeforeServer_data() {
    QTest::addColumn<QString>("earlierName"); // empty: no server before
    QTest::newRow("before the server") << "";
    QTest::newRow("under another name") << "Vormittag";
}

void TStationsTest::recordsBeforeServer() {
    if (!FSkip.isEmpty()) QSKIP(qPrintable(FSkip));
    QFETCH(QString, earlierName);
    const QString db = NewDatabase();
    QVERIFY(!db.isEmpty());
    const QString conn = FCluster->ConnInfo(db);
    QTemporaryDir dir;
    const QString event = TEventRecorder::SharedEventUuid(QDate(2026, 12, 7), QStringLiteral("Bergpreis"));
    TStation a(dir.path(), QStringLiteral("Ziel"), conn);
    a.Store.Add(Event(event));
    QSet<QString> all;
    all << a.AddRun(event, QStringLiteral("Anna"), 61000);
    TStation b(dir.path(), earlierName.isEmpty() ? QStringLiteral("Start") : earlierName, QString());
    b.Store.Add(Event(event));
    for (int i = 0; i < 3; ++i)
        all << b.AddRun(event, QStringLiteral("Bernd %1").arg(i), 62000 + i);
    if (!earlierName.isEmpty()) {
        QVERIFY(b.Store.Flush());
        b.ConnInfo = conn;
        b.Connect();
        QVERIFY(WaitFor([&] { return b.Link.IsUp(); }));
        b.Store.SetStation(QStringLiteral("Start"));
        b.Connect();
    }
    all << b.AddRun(event, QStringLiteral("Bernd spät"), 62100);
    QVERIFY(b.Store.Flush());
    b.ConnInfo = conn;
    b.Connect();
    QVERIFY(WaitFor([&] { return ServerRuns(conn, event) == all && FileRuns(a.Path, event) == all &&
                                 FileRuns(b.Path, event) == all; }));
    QCOMPARE(FCluster->Sql(db, QStringLiteral("SELECT count(*) FROM events")), QStringLiteral("1"));
    QVERIFY2(b.ProblemText().isEmpty(), qPrintable(b.ProblemText()));
}

// A session holds a lock on the runs while the station sends one: the caller
// never waits for the link, and the run stays in the file until it can go.
void TStationsTest::hungServer_data() {
    QTest::addColumn<QString>("step");
    QTest::newRow("OK pressed") << "restart";
    QTest::newRow("program ends") << "stop";
    QTest::newRow("nothing acknowledged") << "silent";
}

void TStationsTest::hungServer() {
    if (!FSkip.isEmpty()) QSKIP(qPrintable(FSkip));
    QFETCH(QString, step);
    const QString db = NewDatabase();
    QVERIFY(!db.isEmpty());
    const QString conn = FCluster->ConnInfo(db);
    QTemporaryDir dir;
    const QString event = NewRecordUuid();
    auto s = std::make_unique<TStation>(dir.path(), QStringLiteral("Start"), conn);
    s->Store.Add(Event(event));
    QVERIFY(WaitFor([&] { return s->Link.Forwarded() == 1; }));
    QProcess holder;
    FCluster->StartSql(holder, db, QStringLiteral("BEGIN; LOCK TABLE runs IN ACCESS EXCLUSIVE MODE; "
                                                  "SELECT pg_sleep(60);"));
    const QString lockHeld = QStringLiteral("SELECT count(*) FROM pg_locks WHERE relation = 'runs'::regclass "
                                            "AND mode = 'AccessExclusiveLock' AND granted");
    QVERIFY(WaitFor([&] { return FCluster->Sql(db, lockHeld) == QLatin1String("1"); }));
    const QString run = s->AddRun(event, QStringLiteral("Anna"), 61000);
    QVERIFY(s->Store.Flush());
    QThread::msleep(300); // the link is waiting for the lock now
    QElapsedTimer t;
    t.start();
    if (step == QLatin1String("restart")) {
        s->Connect();
        QVERIFY2(t.elapsed() < 100, qPrintable(QString::number(t.elapsed())));
    } else if (step == QLatin1String("stop")) {
        s->Link.Stop(1000);
        QVERIFY2(t.elapsed() < 1100, qPrintable(QString::number(t.elapsed())));
    } else {
        QVERIFY(WaitFor([&] { return s->Link.SilentMs() >= ServerSilentAfterMs; }, 9000));
        QVERIFY(s->Link.IsUp());
        QCOMPARE(ServerSilentText(12400), QStringLiteral("Server antwortet nicht (seit 12 s)"));
    }
    qInfo("%s after %lld ms", qPrintable(step), t.elapsed());
    QVERIFY(FileRuns(s->Path, event).contains(run));
    QVERIFY(!ServerRuns(conn, event).contains(run));
    // The lock goes: the run reaches the server, at the latest after the next start.
    FCluster->Sql(db, QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_locks WHERE "
                                     "relation = 'runs'::regclass AND mode = 'AccessExclusiveLock'"));
    holder.waitForFinished(5000);
    if (!s->Link.IsStarted()) s->Connect();
    QVERIFY(WaitFor([&] { return ServerRuns(conn, event).contains(run); }));
    QVERIFY2(s->ProblemText().isEmpty(), qPrintable(s->ProblemText()));
}

QTEST_GUILESS_MAIN(TStationsTest)
#include "tst_stations.moc"
