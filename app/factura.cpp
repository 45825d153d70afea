// Starting values of a new invoice record, the prefix lookup behind its
// PREF_PRE field, the configuration lookup and the rounding to fifty.
#include "app/principalkvarel.h"
#include "platform/sqltext.h"

namespace {

// The whole number nearest to n / d (d > 0); a quotient halfway between two
// whole numbers goes to the even one.
__int128 divideRoundingHalfEven(__int128 n, __int128 d)
{
    __int128 q = n / d;
    __int128 r = n % d;
    if (r < 0) {   // floor division
        r += d;
        --q;
    }
    if (2 * r > d || (2 * r == d && (q & 1))) ++q;
    return q;
}

} // namespace

void Tfprincipalkvarel::CFacturaAfterInsert(DataSet*)
{
    CIdfact->Close();
    CIdfact->CommandText = "select * from cambie_id_factura";
    CIdfact->Open();
    CFacturaFACT_ID->SetAsString(CIdfact->Fields(0)->AsString());
    CIdfact->Close();

    // The prefix lookup runs inside this assignment.
    CFacturaPREF_PRE->SetAsString(QCopia->FieldByName("PREF_PRE")->AsString());
    CFacturaFACT_NUMERO->SetAsString("000001");
    CFacturaFACT_FECHA->SetAsString(QCopia->FieldByName("FACT_FECHA")->AsString());
    CFacturaFACT_VENCE->SetAsString(QCopia->FieldByName("FACT_VENCE")->AsString());
    CFacturaFACT_DTOFFECHA->SetAsString(QCopia->FieldByName("FACT_DTOFECHA")->AsString());
    CFacturaFACT_ANULADO->SetAsString("N");
    CFacturaFACT_TRANSMIT->SetAsString("N");

    CFacturaFACT_DTOPOR->SetAsFloat(0);
    CFacturaFACT_DTOMONTO->SetAsFloat(0);
    CFacturaFACT_ADICIONAL->SetAsFloat(0);
    CFacturaFACT_EXTRA->SetAsFloat(0);
    CFacturaFACT_RTFTEPOR->SetAsFloat(0);
    CFacturaFACT_RTIVAPOR->SetAsFloat(0);
    CFacturaFACT_RTICAPOR->SetAsFloat(0);
    CFacturaFACT_DTOFPOR->SetAsFloat(0);
    CFacturaFACT_RECIBIDO->SetAsFloat(0);

    CFacturaNUMOK->SetAsString("N");
    CFacturaFACT_USUARIO->SetAsString(usuariodestino);
    CFacturaPTVT_ID->SetAsString(QCopia->FieldByName("PTVT_ID")->AsString());
    CFacturaBODE_COD->SetAsString(QCopia->FieldByName("BODE_COD")->AsString());
    CFacturaTERC_NIT->SetAsString(QCopia->FieldByName("TERC_NIT")->AsString());
    CFacturaFACT_SUCURSAL->SetAsString("01");
    CFacturaVEND_COD->SetAsString(QCopia->FieldByName("VEND_COD")->AsString());
    estadofactura = 0;
}

void Tfprincipalkvarel::CFacturaPREF_PREChange(Field*)
{
    CBorrar->Close();
    CBorrar->CommandText = "select pref_actual, pref_ivainc from prefijos where tido_cod = 31 and pref_pre = "
                           + quotedLiteral(CFacturaPREF_PRE->AsString());
    CBorrar->Open();
    if (!CBorrar->IsEmpty()) {
        CFacturaFACT_NUMERO->SetAsString(CBorrar->Fields(0)->AsString());
        CFacturaFACT_IVAINC->SetAsString(CBorrar->Fields(1)->AsString());
    }
    CBorrar->Close();
}

QByteArray Tfprincipalkvarel::configuracion(const QByteArray& modulo, const QByteArray& categoria,
                                            const QByteArray& propiedad)
{
    CBorrar->Close();
    CBorrar->CommandText = "select conf_valor from configuracion where conf_modulo = " + quotedLiteral(modulo)
                           + " and conf_categoria = " + quotedLiteral(categoria)
                           + " and conf_propiedad = " + quotedLiteral(propiedad);
    CBorrar->Open();
    // CBorrar stays open on its result; its next use closes it.
    if (!CBorrar->IsEmpty())
        return CBorrar->Fields(0)->AsString();
    Dialogs::ErrorMessage(QString::fromUtf8("No se encontró la configuración ") + QString::fromLatin1(propiedad));
    return {};
}

Currency Tfprincipalkvarel::redondeo_a_cincuenta(Currency valor, Currency factor)
{
    // d = 2 x valor (x factor) goes to the nearest multiple of 100, halves to
    // the even hundred. In ten-thousandths d / 100 is valor / 500000, or
    // valor x factor / 5000000000, which 128-bit integers hold exactly for
    // every pair of amounts.
    const __int128 v = valor.units;
    const __int128 centenas = factor.units == 0 ? divideRoundingHalfEven(v, 500000)
                                                : divideRoundingHalfEven(v * factor.units, 5000000000LL);
    // The doubled value must fit a currency amount (EInvalidOp otherwise).
    const Currency doble = Currency::fromWideUnits(centenas * 1000000);
    return Currency::fromUnits(doble.units / 2);
}
