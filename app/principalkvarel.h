#pragma once
// Main window: origin server and company, destination code, document type,
// date range and the reconciliation run. It holds every data component of
// the system but the access dialog's own two.
#include "platform/connections.h"
#include "platform/currency.h"
#include "platform/datasets.h"
#include "platform/forms.h"
#include "platform/widgets.h"

#include "ui_principalkvarel.h"

class AppendFile;
struct AuditRow;
struct DocumentComparison;

class Tfprincipalkvarel : public Form, public Ui::Tfprincipalkvarel {
    Q_OBJECT
public:
    explicit Tfprincipalkvarel(QWidget* owner = nullptr);
    ~Tfprincipalkvarel() override;

    // --- Data components, in the order of the form definition ---------------
    IbDatabase* DbGeneral;
    IbTransaction* TrGeneral;
    IbTransaction* Trusuarios;
    IbDatabase* DbGeneraldes;
    IbTransaction* TrGeneraldes;
    SqlConnection* DbCia;
    SqlConnection* DBEnvio;
    Table* TCompania;
    DataSource* DCia;
    Table* TCompaniades;
    Query* Qusuario;
    Query* QAuditor;
    Provider* PAuditor;
    ClientDataSet* CAuditor;
    Query* QCopia;
    Query* QCopiadet;
    Query* TDestino;
    Provider* PDestino;
    ClientDataSet* CDestino;
    Table* TAgencias;
    Provider* PSubemp;
    ClientDataSet* CSubemp;
    Query* TFactura;
    Provider* PFactura;
    ClientDataSet* CFactura;
    Query* QIdfact;
    Provider* PIdfact;
    ClientDataSet* CIdfact;
    Query* QBorrar;
    Provider* PBorrar;
    ClientDataSet* CBorrar;

    // --- Declared fields ----------------------------------------------------
    Field *TCompaniaCOMP_COD, *TCompaniaCOM_NOMBRE, *TCompaniaCOMP_NIT, *TCompaniaCOMP_LOGO, *TCompaniaCOMP_DIR,
        *TCompaniaCOMP_TELS, *TCompaniaCOMP_ENCABEZADO;
    Field *TCompaniadesCOMP_COD, *TCompaniadesCOM_NOMBRE, *TCompaniadesCOMP_NIT, *TCompaniadesCOMP_LOGO,
        *TCompaniadesCOMP_DIR, *TCompaniadesCOMP_TELS, *TCompaniadesCOMP_ENCABEZADO;
    Field *CAuditorAUDI_ID, *CAuditorAUDI_USUARIO, *CAuditorAUDI_FECHA, *CAuditorAUDI_HORA, *CAuditorTIDO_COD,
        *CAuditorAUDI_IDDOC, *CAuditorAUDI_OPER, *CAuditorAUDI_COD, *CAuditorAUDI_ENVIO, *CAuditorAUDI_TICO,
        *CAuditorAUDI_RAZON, *CAuditorAUDI_MOTIVO, *CAuditorAUDI_IPCLIENTE;
    Field *CSubempSUCU_ID, *CSubempSUCU_NOMBRE, *CSubempSUCU_DIRECCION, *CSubempSUCU_TELEFONOS;
    Field *CFacturaFACT_ID, *CFacturaPTVT_ID, *CFacturaVEND_COD, *CFacturaTERC_NIT, *CFacturaFACT_NUMERO,
        *CFacturaFACT_FECHA, *CFacturaFACT_VENCE, *CFacturaFACT_IVAINC, *CFacturaFACT_DTOPOR, *CFacturaFACT_DTOMONTO,
        *CFacturaFACT_ADICIONAL, *CFacturaFACT_RTFTEPOR, *CFacturaFACT_RTIVAPOR, *CFacturaFACT_RTICAPOR,
        *CFacturaFACT_EXTRA, *CFacturaFACT_DTOFPOR, *CFacturaFACT_DTOFFECHA, *CFacturaPREF_PRE, *CFacturaFACT_ANULADO,
        *CFacturaFACT_TRANSMIT, *CFacturaBODE_COD, *CFacturaNUMOK, *CFacturaFACT_SUCURSAL, *CFacturaFACT_USUARIO,
        *CFacturaFACT_RECIBIDO;

    // --- Handlers -----------------------------------------------------------
    void FormCreate(QObject* Sender) override;
    void FormActivate(QObject* Sender) override;
    void SpeedButton1Click(QObject* Sender);   // the reconciliation run
    void SpeedButton2Click(QObject* Sender);
    void SerOri1Change(QObject* Sender);
    void LCiaOriChange(QObject* Sender);
    void SerDes1Change(QObject* Sender);
    void CFacturaAfterInsert(DataSet* DataSet);
    void CFacturaPREF_PREChange(Field* Sender);

    // --- Methods ------------------------------------------------------------
    QString diraplicacion();   // a text: files are named from it through localPath
    void archivo_auditoria(const QByteArray& primero, const QByteArray& segundo, const QByteArray& tercero);
    QByteArray ubicaciondb();
    void ConfigurarProviders(QObject* component);
    void ManejarError(QObject* Sender, DataSet* DataSet, EDatabaseError& E, UpdateKind UpdateKind,
                      ResolverResponse& Response);
    void ManejarClientError(DataSet* DataSet, EDatabaseError& E, DataAction& Action);
    void ENoManejada(QObject* Sender, const Exception& E);
    QByteArray configuracion(const QByteArray& modulo, const QByteArray& categoria, const QByteArray& propiedad);
    Currency redondeo_a_cincuenta(Currency valor, Currency factor);

    // --- Fields of the window (written by the access dialog's login and by
    // the command-line start; texts are single-byte) ----------------------------
    bool primeravez = false;
    bool accesook = false;
    QByteArray usuarioorigen;
    QByteArray claveorigen;      // scrambled
    QByteArray servidororigen;
    QByteArray usuariodestino;
    QByteArray clavedestino;
    QByteArray servidordestino;
    qint32 estadofactura = 0;

private:
    void createComponents();
    // The walk over the audit rows: figures read in sets, one report line per row.
    void recorrerAuditoria();
    // The comparison of one audit row of the type with the single-row
    // statements, through QCopia, QCopiadet and CDestino: its report line
    // without the line break, or empty when the row gets none.
    QByteArray compararFila(int tipo, const AuditRow& fila);
    QByteArray compararComprobante(const AuditRow& fila);
    QByteArray compararDocumento(const DocumentComparison& comparacion, const AuditRow& fila);
    AppendFile* reporte_ = nullptr;   // the report file while a run walks its rows
};

extern Tfprincipalkvarel* fprincipalkvarel;
