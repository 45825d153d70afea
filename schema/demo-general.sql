/* Demo data of the general database: three companies and two users.
   Run by isql after general.sql. */

INSERT INTO COMPANIA (COMP_COD, COM_NOMBRE, COMP_NIT, COMP_DIR, COMP_TELS)
  VALUES ('001', 'Comercial Andina S.A.', '900123456-1', 'Calle 10 # 20-30', '601 555 0101');
INSERT INTO COMPANIA (COMP_COD, COM_NOMBRE, COMP_NIT, COMP_DIR, COMP_TELS)
  VALUES ('002', 'Distribuidora del Norte Ltda.', '900654321-7', 'Carrera 45 # 12-08', '604 555 0202');
INSERT INTO COMPANIA (COMP_COD, COM_NOMBRE, COMP_NIT, COMP_DIR, COMP_TELS)
  VALUES ('003', 'Servicios Integrales S.A.S.', '901222333-4', 'Avenida 68 # 1-50', '602 555 0303');

INSERT INTO USUARIO (USUA_COD, USUA_NOMBRE, USUA_ACTIVO) VALUES ('OPERADOR', 'Operador de cartera', 'S');
INSERT INTO USUARIO (USUA_COD, USUA_NOMBRE, USUA_ACTIVO) VALUES ('ADMIN', 'Administrador', 'S');

/* Any user name may read: the embedded engine checks no password. */
GRANT SELECT ON COMPANIA TO PUBLIC;
GRANT SELECT ON USUARIO TO PUBLIC;

COMMIT;
