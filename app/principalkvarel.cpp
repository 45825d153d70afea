/*
 * Builds and runs the main window: createComponents makes the connections, tables, queries and
 * client data sets in code and wires their events, FormCreate installs error hooks and the default
 * date range, and the first FormActivate either logs in from the command line or shows the access
 * dialog. After login, choosing a company in LCiaOri reopens DbCia on that company's database and
 * refills the branch box. The global fprincipalkvarel points at the live window and is read by the
 * access dialog and the exception handler, so the constructor sets it before anything else.
 */
#include "app/principalkvarel.h"

#include "access/ctrlaccesokvarel.h"
#include "platform/textutil.h"
#include "scrambler/utilcodif.h"

#include <QVBoxLayout>

Tfprincipalkvarel* fprincipalkvarel = nullptr;

Tfprincipalkvarel::Tfprincipalkvarel(QWidget* owner)
    : Form(owner)
{
    // Set first because components built below, and the access dialog later, reach the window
    // through this global; it is cleared again if construction throws, so nothing sees a
    // half-built window.
    fprincipalkvarel = this;
    try {
        setObjectName(QStringLiteral("fprincipalkvarel"));
        setupUi(this);
        createComponents();
    } catch (...) {
        fprincipalkvarel = nullptr;
        throw;
    }
    created();
}

Form* crearVentanaPrincipal()
{
    // main deletes the returned window after the event loop ends.
    return new Tfprincipalkvarel();
}

Tfprincipalkvarel::~Tfprincipalkvarel()
{
    destroying();
    if (fprincipalkvarel == this) fprincipalkvarel = nullptr;
}

namespace {

// The entries that both company connections carry from the start.
const QList<QByteArray> companyConnectionParams = {
    "BlobSize=-1",       "CommitRetain=False",
    "ErrorResourceFile=", "LocaleCode=0000",
    "RoleName=RoleName", "ServerCharSet=",
    "SQLDialect=3",      "Interbase TransIsolation=ReadCommited",
    "WaitOnLocks=True",  "Trim Char=False",
};

// Gives DbCia and DBEnvio identical driver settings and starting parameters; LCiaOriChange adds
// DbCia's database, user and password on top of these entries.
void configureCompanyConnection(SqlConnection* c)
{
    c->DriverName = QStringLiteral("Interbase");
    c->LibraryName = QStringLiteral("dbexpint.dll");
    c->GetDriverFunc = QStringLiteral("getSQLDriverINTERBASE");
    c->VendorLib = QStringLiteral("GDS32.DLL");
    c->LoginPrompt = false;
    c->Params = ParamList(companyConnectionParams);
}

} // namespace

// The components of the form definition, in its order; every one is owned
// by the window and owns nothing itself.
void Tfprincipalkvarel::createComponents()
{
    // Window settings beyond the definition file: a sizeable main window
    // with minimize and maximize buttons.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    move(266, 266);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Panel1 takes all spare height (stretch 1) while Panel2 keeps a fixed 60 pixels at the
    // bottom.
    layout->addWidget(Panel1, 1);
    layout->addWidget(Panel2);
    Panel2->setFixedHeight(60);
    // Panel3 is raised so it draws above its siblings.
    Panel3->raise();
    for (QLabel* l : {Label1, Label12, Label9, Label2, Label3, Label7}) l->adjustSize();

    LCiaOri->KeyField = "COMP_COD";
    LCiaOri->ListFields = {"COMP_COD", "COM_NOMBRE"};
    // KeyValue yields COMP_COD, which LCiaOriChange puts into the company database path.
    LCiaOri->ListFieldIndex = 1;
    LCiaOri->Columns = {{QStringLiteral("Código"), 60, 50, 60}, {QStringLiteral("Nombre"), 150, 100, 220}};
    LCiaOri->DropDownWidth = 200;
    LCiaOri->AutoDrop = true;
    CboAgencia->AutoDropDown = true;
    CboAgencia->setMaxVisibleItems(4);
    ProgressBar1->Step = 1;
    ProgressBar1->setMin(0);
    ProgressBar1->setMax(100);
    ProgressBar1->setPosition(0);

    // Connections and transactions.
    DbGeneral = new IbDatabase(this, QStringLiteral("DbGeneral"));
    DbGeneral->LoginPrompt = false;
    DbGeneral->SQLDialect = 3;
    DbGeneral->IdleTimer = 0;
    TrGeneral = new IbTransaction(this, QStringLiteral("TrGeneral"), DbGeneral);
    TrGeneral->AutoStop = IbTransaction::saNone;
    DbGeneral->DefaultTransaction = TrGeneral;
    // Qusuario gets its own transaction on the general database, separate from the default one
    // that TCompania uses.
    Trusuarios = new IbTransaction(this, QStringLiteral("Trusuarios"), DbGeneral);
    Trusuarios->AutoStop = IbTransaction::saNone;
    DbGeneraldes = new IbDatabase(this, QStringLiteral("DbGeneraldes"));
    DbGeneraldes->LoginPrompt = false;
    DbGeneraldes->SQLDialect = 3;
    DbGeneraldes->IdleTimer = 0;
    TrGeneraldes = new IbTransaction(this, QStringLiteral("TrGeneraldes"), DbGeneraldes);
    TrGeneraldes->AutoStop = IbTransaction::saNone;
    DbGeneraldes->DefaultTransaction = TrGeneraldes;
    DbCia = new SqlConnection(this, QStringLiteral("DbCia"));
    configureCompanyConnection(DbCia);
    DBEnvio = new SqlConnection(this, QStringLiteral("DBEnvio"));
    configureCompanyConnection(DBEnvio);

    using T = FieldType;
    auto field = [this](DataSet* ds, const char* name, FieldType type, int size = 0, bool required = false) {
        return new Field(this, ds, QByteArray(name), type, size, required);
    };

    // The company table of the general database.
    TCompania = new Table(this, QStringLiteral("TCompania"), DbGeneral, "COMPANIA", TrGeneral);
    // Both COMPANIA tables use the same field widths, so a code read from one fits the other.
    TCompaniaCOMP_COD = field(TCompania, "COMP_COD", T::String, 3);
    TCompaniaCOM_NOMBRE = field(TCompania, "COM_NOMBRE", T::String, 80);
    TCompaniaCOMP_NIT = field(TCompania, "COMP_NIT", T::String, 20);
    TCompaniaCOMP_LOGO = field(TCompania, "COMP_LOGO", T::Blob);
    TCompaniaCOMP_DIR = field(TCompania, "COMP_DIR", T::String, 140);
    TCompaniaCOMP_TELS = field(TCompania, "COMP_TELS", T::String, 140);
    TCompaniaCOMP_ENCABEZADO = field(TCompania, "COMP_ENCABEZADO", T::String, 140);
    DCia = new DataSource(this, QStringLiteral("DCia"), TCompania);

    TCompaniades = new Table(this, QStringLiteral("TCompaniades"), DbGeneraldes, "COMPANIA", TrGeneraldes);
    TCompaniadesCOMP_COD = field(TCompaniades, "COMP_COD", T::String, 3);
    TCompaniadesCOM_NOMBRE = field(TCompaniades, "COM_NOMBRE", T::String, 80);
    TCompaniadesCOMP_NIT = field(TCompaniades, "COMP_NIT", T::String, 20);
    TCompaniadesCOMP_LOGO = field(TCompaniades, "COMP_LOGO", T::Blob);
    TCompaniadesCOMP_DIR = field(TCompaniades, "COMP_DIR", T::String, 140);
    TCompaniadesCOMP_TELS = field(TCompaniades, "COMP_TELS", T::String, 140);
    TCompaniadesCOMP_ENCABEZADO = field(TCompaniades, "COMP_ENCABEZADO", T::String, 140);

    // Qusuario is the query behind the access dialog's PUsuario provider.
    Qusuario = new Query(this, QStringLiteral("Qusuario"), DbGeneral, Trusuarios);

    // Audit rows of the origin company.
    QAuditor = new Query(this, QStringLiteral("QAuditor"), DbCia);
    PAuditor = new Provider(this, QStringLiteral("PAuditor"), QAuditor, poAllowCommandText);
    CAuditor = new ClientDataSet(this, QStringLiteral("CAuditor"), QStringLiteral("PAuditor"));
    CAuditor->StreamRows = true;   // a year of audit rows does not fit in memory
    CAuditorAUDI_ID = field(CAuditor, "AUDI_ID", T::Integer, 0, true);
    CAuditorAUDI_USUARIO = field(CAuditor, "AUDI_USUARIO", T::String, 10);
    CAuditorAUDI_FECHA = field(CAuditor, "AUDI_FECHA", T::Date);
    CAuditorAUDI_HORA = field(CAuditor, "AUDI_HORA", T::Time);
    CAuditorTIDO_COD = field(CAuditor, "TIDO_COD", T::Integer);
    CAuditorAUDI_IDDOC = field(CAuditor, "AUDI_IDDOC", T::Integer);
    CAuditorAUDI_OPER = field(CAuditor, "AUDI_OPER", T::FixedChar, 1);
    CAuditorAUDI_COD = field(CAuditor, "AUDI_COD", T::String, 20);
    CAuditorAUDI_ENVIO = field(CAuditor, "AUDI_ENVIO", T::FixedChar, 1);
    CAuditorAUDI_TICO = field(CAuditor, "AUDI_TICO", T::FixedChar, 3);
    CAuditorAUDI_RAZON = field(CAuditor, "AUDI_RAZON", T::String, 255);
    CAuditorAUDI_MOTIVO = field(CAuditor, "AUDI_MOTIVO", T::Integer);
    CAuditorAUDI_IPCLIENTE = field(CAuditor, "AUDI_IPCLIENTE", T::String, 60);

    QCopia = new Query(this, QStringLiteral("QCopia"), DbCia);
    QCopiadet = new Query(this, QStringLiteral("QCopiadet"), DbCia);

    // Destination lookups.
    TDestino = new Query(this, QStringLiteral("TDestino"), DBEnvio);
    PDestino = new Provider(this, QStringLiteral("PDestino"), TDestino, poAllowCommandText);
    // Each client data set is tied to its provider through the provider's name string, so renaming
    // one means renaming both.
    CDestino = new ClientDataSet(this, QStringLiteral("CDestino"), QStringLiteral("PDestino"));

    // Branches of the origin company.
    TAgencias = new Table(this, QStringLiteral("TAgencias"), DbCia, "SUCURSALES");
    TAgencias->GetMetadata = false;
    PSubemp = new Provider(this, QStringLiteral("PSubemp"), TAgencias);
    CSubemp = new ClientDataSet(this, QStringLiteral("CSubemp"), QStringLiteral("PSubemp"));
    CSubempSUCU_ID = field(CSubemp, "SUCU_ID", T::Integer, 0, true);
    CSubempSUCU_NOMBRE = field(CSubemp, "SUCU_NOMBRE", T::String, 60);
    CSubempSUCU_DIRECCION = field(CSubemp, "SUCU_DIRECCION", T::String, 60);
    CSubempSUCU_TELEFONOS = field(CSubemp, "SUCU_TELEFONOS", T::String, 60);

    // Invoice record of the origin company.
    TFactura = new Query(this, QStringLiteral("TFactura"), DbCia);
    // FACT_ID goes in as a string parameter :ID, declared on the query here and again on CFactura
    // below.
    TFactura->SQL.Add("SELECT * FROM FACTURAS WHERE FACT_ID = :ID");
    TFactura->Params.declare("ID", T::String);
    PFactura = new Provider(this, QStringLiteral("PFactura"), TFactura, poCascadeDeletes | poCascadeUpdates);
    CFactura = new ClientDataSet(this, QStringLiteral("CFactura"), QStringLiteral("PFactura"));
    CFactura->Params.declare("ID", T::String);
    CFacturaFACT_ID = field(CFactura, "FACT_ID", T::Integer, 0, true);
    CFacturaPTVT_ID = field(CFactura, "PTVT_ID", T::Integer, 0, true);
    CFacturaVEND_COD = field(CFactura, "VEND_COD", T::Integer, 0, true);
    CFacturaTERC_NIT = field(CFactura, "TERC_NIT", T::String, 20, true);
    // Eight characters, the same width that the type 31 comparison cuts from a code.
    CFacturaFACT_NUMERO = field(CFactura, "FACT_NUMERO", T::String, 8, true);
    CFacturaFACT_FECHA = field(CFactura, "FACT_FECHA", T::Date, 0, true);
    CFacturaFACT_VENCE = field(CFactura, "FACT_VENCE", T::Date);
    CFacturaFACT_IVAINC = field(CFactura, "FACT_IVAINC", T::FixedChar, 1, true);
    CFacturaFACT_DTOPOR = field(CFactura, "FACT_DTOPOR", T::FMTBcd);
    CFacturaFACT_DTOMONTO = field(CFactura, "FACT_DTOMONTO", T::FMTBcd);
    CFacturaFACT_ADICIONAL = field(CFactura, "FACT_ADICIONAL", T::FMTBcd);
    CFacturaFACT_RTFTEPOR = field(CFactura, "FACT_RTFTEPOR", T::FMTBcd);
    CFacturaFACT_RTIVAPOR = field(CFactura, "FACT_RTIVAPOR", T::FMTBcd);
    CFacturaFACT_RTICAPOR = field(CFactura, "FACT_RTICAPOR", T::FMTBcd);
    CFacturaFACT_EXTRA = field(CFactura, "FACT_EXTRA", T::FMTBcd);
    CFacturaFACT_DTOFPOR = field(CFactura, "FACT_DTOFPOR", T::FMTBcd);
    CFacturaFACT_DTOFFECHA = field(CFactura, "FACT_DTOFFECHA", T::Date);
    CFacturaPREF_PRE = field(CFactura, "PREF_PRE", T::String, 4);
    CFacturaFACT_ANULADO = field(CFactura, "FACT_ANULADO", T::FixedChar, 1);
    CFacturaFACT_TRANSMIT = field(CFactura, "FACT_TRANSMIT", T::FixedChar, 1);
    CFacturaBODE_COD = field(CFactura, "BODE_COD", T::String, 2);
    CFacturaNUMOK = field(CFactura, "NUMOK", T::FixedChar, 1);
    CFacturaFACT_SUCURSAL = field(CFactura, "FACT_SUCURSAL", T::String, 10);
    CFacturaFACT_USUARIO = field(CFactura, "FACT_USUARIO", T::String, 10);
    CFacturaFACT_RECIBIDO = field(CFactura, "FACT_RECIBIDO", T::FMTBcd);

    // Lookups on the destination database.
    QIdfact = new Query(this, QStringLiteral("QIdfact"), DBEnvio);
    PIdfact = new Provider(this, QStringLiteral("PIdfact"), QIdfact, poAllowCommandText);
    CIdfact = new ClientDataSet(this, QStringLiteral("CIdfact"), QStringLiteral("PIdfact"));
    QBorrar = new Query(this, QStringLiteral("QBorrar"), DBEnvio);
    PBorrar = new Provider(this, QStringLiteral("PBorrar"), QBorrar, poAllowCommandText);
    CBorrar = new ClientDataSet(this, QStringLiteral("CBorrar"), QStringLiteral("PBorrar"));

    // Binds the company box to TCompania through DCia; the list fills once SerOri1Change opens the
    // table.
    LCiaOri->setListSource(DCia);

    // Event wiring.
    SerOri1->OnChange = [this](QObject* s) { SerOri1Change(s); };
    LCiaOri->OnChange = [this](QObject* s) { LCiaOriChange(s); };
    SpeedButton1->OnClick = [this](QObject* s) { SpeedButton1Click(s); };
    SpeedButton2->OnClick = [this](QObject* s) { SpeedButton2Click(s); };
    CFactura->AfterInsert = [this](DataSet* ds) { CFacturaAfterInsert(ds); };
    CFacturaPREF_PRE->OnChange = [this](Field* f) { CFacturaPREF_PREChange(f); };
}

// --- Start-up ---------------------------------------------------------------

void Tfprincipalkvarel::FormCreate(QObject*)
{
    // Walks the whole object tree before anything opens, so every provider and client data set
    // built in createComponents gets the error hooks.
    ConfigurarProviders(this);
    // The access dialog's static handler becomes the application-wide one, logging to ERRORES.TXT
    // and showing a Spanish message.
    if (Application* app = Application::instance()) app->setOnException(&Tfaccesokvarel::ENoManejada);
    primeravez = true;
    // Example: in a month of 30 days FecIni is day 1 at 00:00 and FecFin day 30 at 23:59:59.999,
    // so the range covers the whole current month.
    const QDate hoy = QDate::currentDate();
    FecIni->setValue(QDateTime(QDate(hoy.year(), hoy.month(), 1), QTime(0, 0)));
    const QDate ahora = QDate::currentDate();
    FecFin->setValue(QDateTime(QDate(ahora.year(), ahora.month(), ahora.daysInMonth()), QTime(23, 59, 59, 999)));
}

void Tfprincipalkvarel::FormActivate(QObject*)
{
    // primeravez makes the login run only on the first activation; later activations return here.
    if (!primeravez) return;
    primeravez = false;
    // A fourth argument means an unattended run: arguments 1 to 3 give server, user and password,
    // the dialog is skipped, and SpeedButton1Click runs at once for the company whose code is
    // argument 4.
    if (!ParamStr(4).isEmpty()) {
        DbGeneral->Close();
        DbGeneral->setDatabaseName(ParamStr(1) + "/" + "datos" + "/" + "general.fdb");
        DbGeneral->Params.set("User_Name", ParamStr(2));
        DbGeneral->Params.set("password", ParamStr(3));
        // An exception from Open leaves the stored user, password and server unset.
        DbGeneral->Open();
        usuarioorigen = upperCaseAscii(ParamStr(2));
        // Only the encoded password is kept; LCiaOriChange decodes it for each company database.
        claveorigen = Codificar(ParamStr(3));
        servidororigen = ParamStr(1);
        accesook = true;
    } else {
        // The dialog's login fills the server, user and password members itself; closing it any
        // other way ends the application.
        faccesokvarel = new Tfaccesokvarel(this);
        if (faccesokvarel->ShowModal() == mrOk)
            accesook = true;
        else if (Application* app = Application::instance())
            app->Terminate();
    }
    if (accesook) {
        // Reset at once, so accesook only carries the result from the branch above into this
        // block.
        accesook = false;
        SerOri1->setTextValue(servidororigen);
        if (!ParamStr(4).isEmpty()) {
            // The company is chosen by its COMP_COD, the box's key field.
            LCiaOri->setKeyValue(ParamStr(4));
            SpeedButton1Click(this);
        }
    }
}

void Tfprincipalkvarel::SpeedButton2Click(QObject*)
{
    close();
}

// --- Company list and origin company ------------------------------------------

void Tfprincipalkvarel::SerOri1Change(QObject*)
{
    // The table holds every row in memory once it is open, so the list of
    // the company box is complete from here on.
    TCompania->Open();
}

void Tfprincipalkvarel::SerDes1Change(QObject*)
{
    TCompaniades->Open();
}

void Tfprincipalkvarel::LCiaOriChange(QObject*)
{
    // An empty box text means no company is chosen; DbCia is then left as it was.
    if (LCiaOri->Text().isEmpty()) return;
    DbCia->Close();
    // Example: origin server srv1 and company 001 give srv1/datos/001/norvale.fdb, beside the
    // general database opened at login.
    DbCia->Params.set("Database", servidororigen + "/datos/" + LCiaOri->KeyValue() + "/norvale.fdb");
    DbCia->Params.set("User_Name", usuarioorigen);
    // Decodificar undoes the Codificar applied when claveorigen was stored.
    DbCia->Params.set("password", Decodificar(claveorigen));
    DbCia->Open();
    // CSubemp is reopened so that it reads SUCURSALES through the newly opened DbCia.
    CSubemp->Close();
    CSubemp->Open();
    CboAgencia->clear();
    CSubemp->First();
    // Index 0 is always "Todas", so branch n of CSubemp, counting from one, sits at index n of the
    // box; mapping the box back to CSubemp needs that offset.
    CboAgencia->addItem(QStringLiteral("Todas"));
    while (!CSubemp->Eof()) {
        CboAgencia->addItem(QString::fromLatin1(CSubempSUCU_NOMBRE->AsString()));
        CSubemp->Next();
    }
    CboAgencia->setCurrentIndex(0);
}

// --- Error hooks of the data components ------------------------------------------

void Tfprincipalkvarel::ConfigurarProviders(QObject* component)
{
    // Only objects without children get hooks; a child that has children is searched instead of
    // being checked itself.
    const QObjectList items = component->children();
    for (QObject* item : items) {
        if (!item->children().isEmpty()) {
            ConfigurarProviders(item);
            continue;
        }
        if (auto* provider = qobject_cast<Provider*>(item)) {
            // Any update error of a provider aborts the whole resolve and beeps; no message is
            // shown.
            provider->OnUpdateError = [this](QObject* s, DataSet* ds, EDatabaseError& e, UpdateKind k,
                                             ResolverResponse& r) { ManejarError(s, ds, e, k, r); };
        } else if (auto* client = qobject_cast<ClientDataSet*>(item)) {
            const DataSetErrorEvent handler = [this](DataSet* ds, EDatabaseError& e, DataAction& a) {
                ManejarClientError(ds, e, a);
            };
            // Post, edit and delete errors all abort the action and reach ManejarError as if they
            // came from an insert.
            client->OnPostError = handler;
            client->OnEditError = handler;
            client->OnDeleteError = handler;
        }
    }
}

void Tfprincipalkvarel::ManejarError(QObject*, DataSet*, EDatabaseError&, UpdateKind, ResolverResponse& Response)
{
    Response = ResolverResponse::rrAbort;
    Dialogs::MessageBeep(0);
}

void Tfprincipalkvarel::ManejarClientError(DataSet* DataSet, EDatabaseError& E, DataAction& Action)
{
    Action = DataAction::Abort;
    ResolverResponse respuesta = ResolverResponse::rrAbort;
    // ManejarError reads none of these arguments; it only sets the response and beeps, so the kind
    // passed has no effect.
    ManejarError(nullptr, DataSet, E, UpdateKind::ukInsert, respuesta);
}

void Tfprincipalkvarel::ENoManejada(QObject* Sender, const Exception& E)
{
    // Wraps the message as a database error to reuse ManejarError, so this handler only beeps; the
    // one installed at start-up is the access dialog's.
    EDatabaseError error(E.Message());
    ResolverResponse respuesta = ResolverResponse::rrAbort;
    ManejarError(Sender, nullptr, error, UpdateKind::ukInsert, respuesta);
}
